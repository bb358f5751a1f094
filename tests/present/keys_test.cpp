// The key table (present/Keys.h): no key does two things where its places
// overlap, every action has a key, every key reads as a word aloud, and the
// tooltips and --help's lines are formed as the windows and the documents
// expect. (That each key is one Qt reads as written is held by
// commandline_test, which has Qt.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "present/Keys.h"

namespace {

using uKeys::TAction;
using uKeys::TBinding;
using uKeys::TWhere;

// Names for the messages; nullptr past the last value. A switch without a
// default, so a new enumerator is a compile error (-Wswitch, -Werror) until
// it is named here, and the loops below then reach it.
const char* Name(TWhere where) {
    switch (where) {
        case TWhere::EitherWindow: return "EitherWindow";
        case TWhere::MainWindow: return "MainWindow";
        case TWhere::MonitorsWindow: return "MonitorsWindow";
        case TWhere::Timeline: return "Timeline";
        case TWhere::StepList: return "StepList";
        case TWhere::GuideWindow: return "GuideWindow";
    }
    return nullptr;
}

const char* Name(TAction action) {
    switch (action) {
        case TAction::Guide: return "Guide";
        case TAction::ShowMonitors: return "ShowMonitors";
        case TAction::Pause: return "Pause";
        case TAction::Step: return "Step";
        case TAction::StepCall: return "StepCall";
        case TAction::StepBack: return "StepBack";
        case TAction::Slower: return "Slower";
        case TAction::Faster: return "Faster";
        case TAction::SaveTrace: return "SaveTrace";
        case TAction::OpenTrace: return "OpenTrace";
        case TAction::Copy: return "Copy";
        case TAction::CopyCode: return "CopyCode";
        case TAction::Replay: return "Replay";
        case TAction::ReplayToHere: return "ReplayToHere";
        case TAction::Follow: return "Follow";
        case TAction::Start: return "Start";
        case TAction::Fit: return "Fit";
        case TAction::Earlier: return "Earlier";
        case TAction::Later: return "Later";
        case TAction::ZoomIn: return "ZoomIn";
        case TAction::ZoomOut: return "ZoomOut";
        case TAction::RowUp: return "RowUp";
        case TAction::RowDown: return "RowDown";
        case TAction::PageUp: return "PageUp";
        case TAction::PageDown: return "PageDown";
        case TAction::Present: return "Present";
        case TAction::Experiment: return "Experiment";
        case TAction::CloseGuide: return "CloseGuide";
    }
    return nullptr;
}

template <typename T>
std::vector<T> All() {
    std::vector<T> all;
    for (int i = 0; Name(static_cast<T>(i)) != nullptr; ++i) all.push_back(static_cast<T>(i));
    return all;
}

// "Space: MonitorsWindow and Timeline" for each two bindings of one key that
// some place has both of.
std::vector<std::string> Clashes(std::span<const TBinding> bindings) {
    std::vector<std::string> clashes;
    for (std::size_t i = 0; i < bindings.size(); ++i)
        for (std::size_t j = i + 1; j < bindings.size(); ++j) {
            const TBinding &a = bindings[i], &b = bindings[j];
            if (std::string_view(a.Key) != b.Key) continue;
            for (TWhere place : All<TWhere>())
                if (uKeys::WorksIn(a.Where, place) && uKeys::WorksIn(b.Where, place)) {
                    clashes.push_back(std::string(a.Key) + ": " + Name(a.Where) + " and " + Name(b.Where));
                    break;
                }
        }
    return clashes;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

TEST(keys, NoKeyDoesTwoThingsWhereItsPlacesOverlap) {
    using enum TWhere;
    // Planted tables first, so the check is seen to catch a clash: a window's
    // key is taken before the timeline sees it, and an either-window key is
    // in both windows.
    const struct {
        TWhere First, Second;
        bool Clash;
    } cases[] = {
        {MonitorsWindow, Timeline, true},      {Timeline, MonitorsWindow, true}, {EitherWindow, MainWindow, true},
        {EitherWindow, Timeline, true},        {MonitorsWindow, MonitorsWindow, true},
        {MainWindow, MonitorsWindow, false},   {MainWindow, Timeline, false},
        {MonitorsWindow, StepList, true},      {EitherWindow, StepList, true},   {Timeline, StepList, false},
        {GuideWindow, MonitorsWindow, false},  {EitherWindow, GuideWindow, false},
    };
    for (const auto& c : cases) {
        const TBinding planted[] = {{"End", c.First, TAction::Follow, ""}, {"End", c.Second, TAction::Start, ""}};
        EXPECT_EQ(Clashes(planted).size(), c.Clash ? 1u : 0u) << Name(c.First) << " with " << Name(c.Second);
    }
    EXPECT_EQ(Joined(Clashes(uKeys::Bindings())), "");
}

TEST(keys, EveryActionHasAKeyAndEveryKeyReadsAsAWord) {
    for (TAction action : All<TAction>()) {
        bool bound = false;
        for (TWhere place : All<TWhere>()) bound = bound || !uKeys::KeysOf(action, place).empty();
        EXPECT_TRUE(bound) << Name(action) << " has no key";
    }
    // A screen reader's sentence names the key; punctuation alone would be
    // read as nothing, or as a pause.
    for (const TBinding& binding : uKeys::Bindings()) {
        const std::string said = uKeys::SpokenKey(binding.Key);
        EXPECT_TRUE(!said.empty() && std::isalnum(static_cast<unsigned char>(said.front())))
            << binding.Key << " is said \"" << said << '"';
        EXPECT_NE(std::string_view(binding.What), "") << binding.Key;
    }
}

// What the windows' tooltips and the time controls' spoken description are
// built from, place by place.
TEST(keys, ToolTipsAndSpokenKeysNameTheKeysOfTheirPlace) {
    using enum TWhere;
    const struct {
        TAction Action;
        TWhere Place;
        const char* ToolTip;  // of the description "Does it"
        const char* Said;
    } cases[] = {
        {TAction::Pause, MonitorsWindow, "Does it (Space, F8)", "Space or F8"},
        {TAction::Pause, MainWindow, "Does it (F8)", "F8"},
        {TAction::Pause, Timeline, "Does it (Space, F8)", "Space or F8"},  // the window's keys reach the timeline
        {TAction::Step, MonitorsWindow, "Does it (., F10)", "period or F10"},
        {TAction::ShowMonitors, MonitorsWindow, "Does it", ""},  // no key there: the description alone
        {TAction::ZoomIn, Timeline, "Does it (+, =)", "plus or equals"},
        {TAction::PageDown, Timeline, "Does it (PgDown)", "Page Down"},
        {TAction::CopyCode, MonitorsWindow, "Does it (Ctrl+Shift+C)", "Ctrl+Shift+C"},
        {TAction::StepBack, MonitorsWindow, "Does it (Alt+[)", "Alt+left bracket"},  // a modifier and a sign
        {TAction::StepCall, StepList, "Does it (F11)", "F11"},  // the window's keys reach the list of steps
        {TAction::ReplayToHere, StepList, "Does it (Return)", "Return"},
        {TAction::ReplayToHere, MonitorsWindow, "Does it", ""},  // the list's own key
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uKeys::ToolTip("Does it", c.Action, c.Place), c.ToolTip) << Name(c.Action) << " in " << Name(c.Place);
        EXPECT_EQ(uKeys::SpokenKeys(c.Action, c.Place), c.Said) << Name(c.Action) << " in " << Name(c.Place);
    }
    // A sign after modifiers is said as a word; the sign alone too.
    EXPECT_EQ(uKeys::SpokenKey("Ctrl++"), "Ctrl+plus");
    EXPECT_EQ(uKeys::SpokenKey("+"), "plus");
    EXPECT_EQ(uKeys::SpokenKey("Ctrl+Shift+C"), "Ctrl+Shift+C");
    // Two actions in one breath: a last word both end with is said once.
    EXPECT_EQ(uKeys::SpokenKeys(TAction::Slower, TAction::Faster, MonitorsWindow), "left and right bracket");
    EXPECT_EQ(uKeys::SpokenKeys(TAction::Pause, TAction::Step, MainWindow), "F8 and F10");
    EXPECT_EQ(uKeys::SpokenKeys(TAction::PageUp, TAction::PageDown, Timeline), "Page Up and Page Down");
}

// "Keys:", then per binding, in the table's order: two spaces, the key, the
// where words and what it does, each column starting where the widest entry
// of the one before ends, plus two spaces; no space at a line's end, and no
// line wider than a terminal's 80 columns.
TEST(keys, HelpTextIsOneAlignedLinePerBindingInTheTablesOrder) {
    const std::string text = uKeys::HelpText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Keys:");
    std::size_t whereAt = 0, whatAt = 0, widestKey = 0;
    for (const TBinding& binding : uKeys::Bindings()) {
        ASSERT_TRUE(std::getline(lines, line)) << "no line for " << binding.Key;
        SCOPED_TRACE(line);
        EXPECT_EQ(line.substr(0, 2 + std::strlen(binding.Key) + 2), std::string("  ") + binding.Key + "  ");
        const std::size_t where = line.find(uKeys::WhereWords(binding.Where), 2 + std::strlen(binding.Key));
        const std::size_t what = line.rfind(binding.What);
        ASSERT_NE(where, std::string::npos);
        ASSERT_NE(what, std::string::npos);
        if (whereAt == 0) whereAt = where, whatAt = what;
        EXPECT_EQ(where, whereAt);
        EXPECT_EQ(what, whatAt);
        EXPECT_EQ(what + std::strlen(binding.What), line.size());
        EXPECT_NE(line.back(), ' ');
        EXPECT_LE(line.size(), 80u) << "wider than a terminal";
        widestKey = std::max(widestKey, std::strlen(binding.Key));
    }
    EXPECT_FALSE(std::getline(lines, line)) << "a line after the last binding: " << line;
    EXPECT_EQ(whereAt, 2 + widestKey + 2);
}

}  // namespace
