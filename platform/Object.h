// The root of the system's object classes: anything that may be referred to
// through a generic object reference (a waiting list entry, the current
// thread) and tested for its class at run time.
#pragma once

namespace Platform {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

}  // namespace Platform
