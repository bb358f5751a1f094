// Checked conversion of an object reference to a class: the object itself when
// it is of class T (or derives from it), EInvalidCast otherwise (a null
// reference included).
#pragma once

#include "platform/Exceptions.h"
#include "platform/Object.h"

namespace Platform {

template <class T>
T& CheckedCast(TObject* object) {
    if (auto* result = dynamic_cast<T*>(object)) return *result;
    throw EInvalidCast();
}

}  // namespace Platform
