/*
 * Turns the arguments of explore into a checked TRequest, and writes the texts that must agree
 * with that parsing: the help, the manual's option list and the command lines that repeat a
 * search. The kOptions table ties them together, since Parse looks names up in it, HelpText and
 * ManualOptions walk its listed rows, and the command builders take their spellings from it. Parse
 * first reads the arguments one by one, then fits the counts to the chosen pattern, and last lets
 * uExperiments::Problem judge the finished configuration. Refusals come back as text in the
 * request, and the earliest one is kept. Ranges and defaults are read from the shared constants
 * and a default TConfig, so the help states the values that Parse applies.
 */
#include "command/ExploreOptions.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

#include "experiments/Search.h"

namespace uExplore {

using uExperiments::TConfig;
using uExperiments::TPattern;
using uExperiments::TRange;
using uExperiments::TVariant;

namespace {

// What an option means to the parser, apart from its spelling: two names may share one kind, as
// both pause options do. A new kind that takes a count needs a case in CountOf, in OutOfRange and
// in the inner switch of Parse, because their default branches would treat it as something else.
enum class TKind : std::uint8_t {
    Pattern,
    Variant,
    Clients,
    Requests,
    Workers,
    Ring,
    Servers,
    Producers,
    Consumers,
    Schedules,
    Seed,
    Prove,
    BudgetStates,
    BudgetSeconds,
    Help,
    Pause
};

// The one table of explore's options. Listed ones are in --help's order and
// the manual's; the others are only read, to be refused with a reason.
struct TOption {
    // Parse compares this with the text between the dashes and any '=', exactly and with case, so
    // abbreviations are not recognised.
    std::string_view Name;   // without its dashes
    TKind Kind;
    // Parse relies on this too: a non-empty text makes it consume a value, from after '=' or from
    // the next argument. The pause options carry "N" for that reason, so that "--pause-client 5"
    // is refused for the pause and the 5 is not taken for a stray argument.
    std::string_view Value;  // what --help calls its value ("N"); empty: it takes none
    bool Listed;             // in --help and the manual
};

// The first row of a kind is the one OptionOf returns, so a second spelling of a kind should stand
// below the one that printed commands are to use.
constexpr TOption kOptions[] = {
    {"pattern", TKind::Pattern, "NAME", true},
    {"variant", TKind::Variant, "NAME", true},
    {"clients", TKind::Clients, "N", true},
    {"requests", TKind::Requests, "N", true},
    {"workers", TKind::Workers, "N", true},
    {"ring", TKind::Ring, "N", true},
    {"servers", TKind::Servers, "N", true},
    {"producers", TKind::Producers, "N", true},
    {"consumers", TKind::Consumers, "N", true},
    {"schedules", TKind::Schedules, "N", true},
    {"seed", TKind::Seed, "N", true},
    {"prove", TKind::Prove, "", true},
    {"budget-states", TKind::BudgetStates, "N", true},
    {"budget-time", TKind::BudgetSeconds, "N", true},
    {"help", TKind::Help, "", true},
    {"pause-client", TKind::Pause, "N", false},
    {"pause-worker", TKind::Pause, "N", false},
};

// Each variant in --help's words, in the enumeration's order.
constexpr std::pair<TVariant, std::string_view> kVariantWords[] = {
    {TVariant::AsDesigned, "the pattern as it is"},
    {TVariant::NotifyOne, "Notify in place of NotifyAll"},
    {TVariant::IfNotWhile, "if in place of while around Wait"},
    {TVariant::NoNotifyAfterTake, "the take wakes nobody (Worker Thread)"},
    {TVariant::NoNotifyAfterPut, "the put wakes nobody (Guarded Suspension)"},
    {TVariant::OneCondition, "one condition for both sides, with Notify (Bounded Buffer)"},
    {TVariant::NotifyWrongCondition, "a put notifies \"not full\" (Bounded Buffer)"},
};

// A count's range, its default and what --help calls it.
struct TCount {
    // Both ends are allowed values; Description prints them as "Low to High".
    TRange Range;
    std::int32_t Default;
    std::string What;  // before the range: "Worker Thread's ring"
    std::string_view Unit;  // after it: " slots"
};

std::string Title(TPattern pattern) { return std::string(uPatterns::NamesOf(pattern).Title); }

// Gives the help its facts about a count. The patterns share fields of TConfig: producers are held
// in Clients, and servers and consumers in Workers, so those kinds show the range and default of
// the field they share. Schedules falls to the default branch, so a kind that is no count must not
// be passed here.
TCount CountOf(TKind kind) {
    const TConfig defaults;
    switch (kind) {
        case TKind::Clients: return {uExperiments::kClients, defaults.Clients, "clients", ""};
        case TKind::Requests: return {uExperiments::kRequests, defaults.Requests, "requests each client or producer puts", ""};
        case TKind::Workers: return {uExperiments::kWorkers, defaults.Workers, Title(TPattern::WorkerThread) + "'s workers", ""};
        case TKind::Ring:
            return {uExperiments::kRing, defaults.Ring,
                    Title(TPattern::WorkerThread) + "'s or " + Title(TPattern::BoundedBuffer) + "'s ring", " slots"};
        case TKind::Servers:
            return {uExperiments::kServers, defaults.Workers, Title(TPattern::GuardedSuspension) + "'s servers", ""};
        case TKind::Producers: return {uExperiments::kClients, defaults.Clients, Title(TPattern::BoundedBuffer) + "'s producers", ""};
        case TKind::Consumers:
            return {uExperiments::kWorkers, defaults.Workers, Title(TPattern::BoundedBuffer) + "'s consumers", ""};
        default: return {uExperiments::kSchedules, kDefaultSchedules, "the most schedules to try", ""};
    }
}

// Dereferences the search result without a test, so every TKind needs at least one row in
// kOptions. The reference is into the constant table and stays valid for the whole run.
const TOption& OptionOf(TKind kind) {
    return *std::find_if(std::begin(kOptions), std::end(kOptions), [kind](const TOption& o) { return o.Kind == kind; });
}

// The start of each command CommandOf builds; the usage line and the examples in HelpText spell
// the same words out themselves.
constexpr char kProgram[] = "ravelin explore";
// Counted in characters from the start of the line, the two leading spaces included. HelpText also
// indents the continued lines of a description by this much.
constexpr std::size_t kDescriptionColumn = 20;  // where --help's descriptions start
constexpr std::size_t kListColumn = 22;         // where a list under one starts, and its words after the names

std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

std::string Option(std::string_view name) {
    std::string option = "--";
    option.append(name);
    return option;
}

// "--name" as --help lists it: "-h, --help" for help.
std::string Spelled(const TOption& option) {
    return option.Kind == TKind::Help ? "-h, " + Option(option.Name) : Option(option.Name);
}

// "a, b, c": every name NameOf gives, in the enumeration's order (it gives
// none past the last).
template <typename TEnum>
std::string AllNames() {
    // The loop has no bound of its own: it ends at the first value for which NameOf gives an empty
    // name. The enumerators must therefore count up from 0 without a gap, or the names after the
    // gap would be missing from the refusal that lists them.
    std::string names;
    for (std::uint8_t i = 0;; ++i) {
        const std::string_view name = uExperiments::NameOf(static_cast<TEnum>(i));
        if (name.empty()) break;
        if (!names.empty()) names += ", ";
        names.append(name);
    }
    return names;
}

// What an option does, as --help says it after its name; a '\n' goes on at
// the description's column on the next line.
std::string Description(TKind kind) {
    const TConfig defaults;
    auto range = [](TRange r) { return std::to_string(r.Low) + " to " + std::to_string(r.High); };
    switch (kind) {
        case TKind::Pattern: {
            // "worker-thread (the default) or guarded-suspension"
            std::string text;
            const std::size_t count = std::size(uPatterns::kPatterns);
            for (std::size_t i = 0; i < count; ++i) {
                // The last name is joined with " or " and those before it with commas. With three
                // patterns, i = 1 adds ", " because 2 is not 3, and i = 2 adds " or " because 3
                // is, which reads "a, b or c".
                if (i > 0) text += i + 1 == count ? " or " : ", ";
                text += uPatterns::kPatterns[i].Name;
                if (uPatterns::kPatterns[i].Pattern == defaults.Pattern) text += " (the default)";
            }
            return text;
        }
        case TKind::Variant:
            return "the code to run (the default: " + std::string(uExperiments::NameOf(defaults.Variant)) + "):";
        case TKind::Seed:
            return "where the choices start, 0 to " + std::to_string(std::numeric_limits<std::uint64_t>::max()) +
                   "\n(default " + std::to_string(kDefaultSeed) + "); the same options make the same search";
        case TKind::Prove:
            return "search every schedule instead: say that none fails, or\nthe failure with the fewest preemptions, then steps";
        case TKind::BudgetStates:
            return "with --prove: stop after N states, " + range(kBudgetStates) + "\n(default: no limit)";
        case TKind::BudgetSeconds:
            return "with --prove: stop after N seconds, " + range(kBudgetSeconds) + "\n(default: no limit)";
        case TKind::Help: return "show this help and exit";
        // The pause options are not listed, so neither HelpText nor ManualOptions asks for this
        // text.
        case TKind::Pause: return {};
        default: {
            // The remaining kinds are counts and share one sentence: what it is, its range with
            // the unit, then the default. For the ring that gives "Worker Thread's or Bounded
            // Buffer's ring, 1 to 8 slots (default 2)", if those were its numbers.
            const TCount count = CountOf(kind);
            return count.What + ", " + range(count.Range) + std::string(count.Unit) + " (default " +
                   std::to_string(count.Default) + ")";
        }
    }
}

// The choices listed under an option: "as-designed" and its words, ...
std::vector<std::pair<std::string_view, std::string_view>> Choices(TKind kind) {
    // Empty for every kind but Variant, which ManualOptions takes as the sign that no nested list
    // is needed. The names come from NameOf and only the explanations from kVariantWords, so a
    // variant without a row there can still be chosen but is not explained in the help.
    std::vector<std::pair<std::string_view, std::string_view>> choices;
    if (kind == TKind::Variant)
        for (const auto& [variant, words] : kVariantWords) choices.emplace_back(uExperiments::NameOf(variant), words);
    return choices;
}

// Only digits, with a '-' before them for a signed value: what from_chars
// takes whole, so that "3x", "+3", " 3" and "" are no numbers.
bool LooksWhole(std::string_view text, bool sign) {
    // At most one '-' is dropped, so "-3" passes when a sign is allowed, while "-" leaves nothing
    // and "--3" leaves a dash, and both fail. Negative counts are let through on purpose: they are
    // then refused with the allowed range, which says more than "takes a number".
    if (sign && text.starts_with('-')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Config's words for a number out of range, e.g. "clients must be 1 to 8,
// not 99999999999", for a value too large for the field: Problem says it of
// a stand-in, and the text given takes the stand-in's place.
std::string OutOfRange(TKind kind, std::string_view text) {
    TConfig probe;
    // Problem words its complaint for the pattern it is given, so the probe takes a pattern that
    // has the option: Guarded Suspension for servers, Bounded Buffer for producers and consumers,
    // Worker Thread for the rest. The pattern the user asked for is not used, as it may come later
    // in the arguments.
    probe.Pattern = kind == TKind::Servers ? TPattern::GuardedSuspension
                    : kind == TKind::Producers || kind == TKind::Consumers ? TPattern::BoundedBuffer
                                                                           : TPattern::WorkerThread;
    // One field is set to the largest 32-bit value and the others keep their defaults, so that the
    // complaint is about this field. The same value serves for numbers far below zero, because it
    // is cut out of the message again.
    constexpr std::int32_t kBeyond = std::numeric_limits<std::int32_t>::max();
    switch (kind) {
        case TKind::Clients:
        case TKind::Producers: probe.Clients = kBeyond; break;
        case TKind::Requests: probe.Requests = kBeyond; break;
        case TKind::Workers:
        case TKind::Servers:
        case TKind::Consumers: probe.Workers = kBeyond; break;
        default: probe.Ring = kBeyond; break;
    }
    std::string words = uExperiments::Problem(probe);
    // Keeps everything up to and including ", not ", which is 6 characters long, and drops the
    // number after it. "clients must be 1 to 8, not 2147483647" becomes "clients must be 1 to 8,
    // not " and then gets the user's own text. This depends on Problem ending its range message in
    // that form, so the two must be changed together.
    words.erase(words.rfind(", not ") + 6);
    words.append(text);
    return words;
}

// The number of schedules belongs to the request and not to TConfig, so Problem cannot word this
// refusal; it is built here in the same form.
std::string ScheduleRange(std::string_view text) {
    const TRange budget = uExperiments::kSchedules;
    std::string words = "schedules must be " + std::to_string(budget.Low) + " to " + std::to_string(budget.High);
    words += ", not ";
    words.append(text);
    return words;
}

// Roff's text for `text`: dashes as hyphen-minus, so that the option names
// can be searched and copied; a line's leading '.' or '\'' kept as text.
std::string Roff(std::string_view text) {
    // Escapes one character at a time and remembers whether the next one starts a line, since roff
    // reads a leading '.' or '\'' as a request and would swallow the line. "--ring" comes out with
    // a backslash before each dash. Newlines pass through unchanged, so a caller who wants running
    // text must replace them first.
    std::string roff;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) roff += "\\&";
        if (c == '-')
            roff += "\\-";
        else if (c == '\\')
            roff += "\\e";
        else
            roff += c;
        lineStart = c == '\n';
    }
    return roff;
}

// Turns the help's "NAME" into the manual's "name". Only A to Z change, whatever the locale.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lower;
}

}  // namespace

// Reads all the arguments even after a refusal, but reports only the earliest, and does not raise
// for bad input. Options may come in any order, and when one is repeated the last value counts.
// Action is changed only for a refusal or for help; otherwise it keeps the value a new TRequest
// has.
TRequest Parse(std::span<const std::string_view> args) {
    TRequest request;
    TConfig& config = request.Config;
    bool help = false, workersGiven = false, serversGiven = false, ringGiven = false;
    bool clientsGiven = false, producersGiven = false, consumersGiven = false;
    // Clients and producers end up in one field of config, as do workers, servers and consumers,
    // yet which option is right depends on a pattern that may be named later. Each count therefore
    // waits in its own variable, starting at the field's default, and the given flags tell a typed
    // value from that default. For "--consumers 2 --pattern bounded-buffer" the 2 is held until
    // the pattern is known.
    std::int32_t workers = config.Workers, servers = config.Workers, consumers = config.Workers;
    std::int32_t clients = config.Clients, producers = config.Clients;
    bool randomGiven = false, budgetGiven = false;  // --seed or --schedules; --budget-states or --budget-time
    std::string error;  // the first refusal
    // Later calls change nothing, so a mistake that follows from an earlier one, such as the value
    // left over after an unknown option, does not hide the real cause.
    auto refuse = [&](std::string why) {
        if (error.empty()) error = std::move(why);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-h") {
            help = true;
            continue;
        }
        // A bare "--" is refused like any other stray word, as there are no positional arguments
        // for it to introduce. Short options other than -h end here too.
        if (!arg.starts_with("--") || arg.size() == 2) {
            refuse("unexpected argument " + Quoted(arg) + ": every argument is an option (see --help)");
            continue;
        }
        std::string_view name = arg.substr(2), value;
        // Splits at the first '=', so a value may contain more of them. "--ring=2" gives the name
        // "ring" and the value "2". "--ring=" gives an empty value that still counts as given, so
        // the next argument is left alone and the empty text is refused as no number.
        const auto equals = name.find('=');
        const bool hasEquals = equals != std::string_view::npos;
        if (hasEquals) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                         [name](const TOption& known) { return known.Name == name; });
        if (option == std::end(kOptions)) {
            refuse("unknown option " + Quoted(Option(name)));
            continue;
        }
        if (option->Value.empty()) {  // --help, --prove
            // The flag below is still set after this refusal, which does no harm because a refusal
            // outranks both help and the search at the end.
            if (hasEquals) refuse("option " + Quoted(Option(name)) + " takes no value");
            if (option->Kind == TKind::Prove)
                request.Prove = true;
            else
                help = true;
            continue;
        }
        if (!hasEquals) {
            if (i + 1 >= args.size()) {
                refuse("option " + Quoted(arg) + " needs a value");
                continue;
            }
            // A value that begins with dashes is not taken for an option: "--ring --seed 7" gives
            // ring the value "--seed", and the refusal names that text. Moving i here also keeps
            // the loop from reading the value again as an argument.
            value = args[++i];  // whatever it looks like
        }
        const std::string spelled = Option(name);
        switch (option->Kind) {
            case TKind::Pattern:
                if (const auto pattern = uExperiments::PatternNamed(value))
                    config.Pattern = *pattern;
                else
                    refuse("unknown pattern " + Quoted(value) + ": the patterns are " + AllNames<TPattern>());
                break;
            case TKind::Variant:
                if (const auto variant = uExperiments::VariantNamed(value))
                    config.Variant = *variant;
                else
                    refuse("unknown variant " + Quoted(value) + ": the variants are " + AllNames<TVariant>());
                break;
            case TKind::Pause:
                refuse(Quoted(spelled) + " is no option here: a search cuts every pause to zero and chooses the order itself");
                break;
            case TKind::Seed: {
                std::uint64_t seed = 0;
                const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), seed);
                // The parse must succeed and use the whole text. The largest seed,
                // 18446744073709551615, is accepted; one more makes from_chars report a range
                // error, and "-1" already fails LooksWhole, which allows no sign here.
                if (!LooksWhole(value, false) || status != std::errc() || end != value.data() + value.size())
                    refuse("option " + Quoted(spelled) + " takes a whole number from 0 to " +
                           std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not " + Quoted(value));
                else
                    request.Seed = seed;
                randomGiven = true;
                break;
            }
            default: {  // a count
                if (!LooksWhole(value, true)) {
                    refuse("option " + Quoted(spelled) + " takes a number, not " + Quoted(value));
                    break;
                }
                std::int64_t number = 0;
                const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
                // Read as 64 bits first, so that a number too large for the 32-bit fields is
                // noticed and not cut down by the cast. 99999999999 parses but does not fit, and a
                // text too long even for 64 bits fails in status; both get a refusal that quotes
                // the text as typed.
                const bool fits = status == std::errc() && number >= std::numeric_limits<std::int32_t>::min() &&
                                  number <= std::numeric_limits<std::int32_t>::max();
                if (option->Kind == TKind::Schedules) {
                    const TRange budget = uExperiments::kSchedules;
                    // Judged here at once, as Problem sees only the configuration and neither the
                    // schedules nor the budgets below. The fit is tested first because number
                    // stays 0 when from_chars fails.
                    if (!fits || number < budget.Low || number > budget.High)
                        refuse(ScheduleRange(value));
                    else
                        request.Schedules = static_cast<std::int32_t>(number);
                    randomGiven = true;
                    break;
                }
                if (option->Kind == TKind::BudgetStates || option->Kind == TKind::BudgetSeconds) {
                    const bool states = option->Kind == TKind::BudgetStates;
                    const TRange budget = states ? kBudgetStates : kBudgetSeconds;
                    if (!fits || number < budget.Low || number > budget.High)
                        refuse(std::string(option->Name) + " must be " + std::to_string(budget.Low) + " to " +
                               std::to_string(budget.High) + ", not " + std::string(value));
                    else if (states)
                        request.BudgetStates = static_cast<std::int32_t>(number);
                    else
                        request.BudgetSeconds = static_cast<std::int32_t>(number);
                    budgetGiven = true;
                    break;
                }
                if (!fits) {
                    refuse(OutOfRange(option->Kind, value));
                    break;
                }
                const auto count = static_cast<std::int32_t>(number);  // Problem judges its range below
                switch (option->Kind) {
                    case TKind::Clients:
                        clients = count;
                        clientsGiven = true;
                        break;
                    case TKind::Producers:
                        producers = count;
                        producersGiven = true;
                        break;
                    case TKind::Consumers:
                        consumers = count;
                        consumersGiven = true;
                        break;
                    // Requests, like the ring below, goes straight into config, because it has one
                    // meaning in whichever pattern uses it and need not wait for the pattern.
                    case TKind::Requests: config.Requests = count; break;
                    case TKind::Workers:
                        workers = count;
                        workersGiven = true;
                        break;
                    case TKind::Servers:
                        servers = count;
                        serversGiven = true;
                        break;
                    default:
                        config.Ring = count;
                        ringGiven = true;
                        break;
                }
                break;
            }
        }
    }
    // From here on the pattern is final. The options that do not belong to it are refused even
    // when their value equals the default, since the flags record that they were typed.
    const bool worker = config.Pattern == TPattern::WorkerThread;
    const bool buffer = config.Pattern == TPattern::BoundedBuffer;
    const std::string workerThread = Title(TPattern::WorkerThread), guarded = Title(TPattern::GuardedSuspension);
    const std::string bounded = Title(TPattern::BoundedBuffer);
    if (buffer) {
        // "--workers is no Bounded Buffer option; it has --consumers"
        auto notHere = [&](bool given, std::string_view option, std::string_view instead) {
            if (given)
                refuse(std::string(option) + " is no " + bounded + " option; it has " + std::string(instead));
        };
        notHere(clientsGiven, "--clients", "--producers");
        notHere(workersGiven, "--workers", "--consumers");
        notHere(serversGiven, "--servers", "--consumers");
        // The counts move into the shared fields only now. A buffer has no option of its own for
        // these fields beyond producers and consumers, so their variables are the ones to copy.
        config.Clients = producers;
        config.Workers = consumers;
    } else {
        auto bufferOnly = [&](bool given, std::string_view option, std::string_view instead) {
            if (given)
                refuse(std::string(option) + " is a " + bounded + " option; " + Title(config.Pattern) + " has " +
                       std::string(instead));
        };
        bufferOnly(producersGiven, "--producers", "--clients");
        bufferOnly(consumersGiven, "--consumers", worker ? "--workers" : "--servers");
        if (!worker && workersGiven) refuse("--workers is a " + workerThread + " option; " + guarded + " has --servers");
        if (worker && serversGiven) refuse("--servers is a " + guarded + " option; " + workerThread + " has --workers");
        // Bounded Buffer was dealt with above, so a pattern that is not Worker Thread is Guarded
        // Suspension here. Its ring value would otherwise be accepted and have no effect.
        if (!worker && ringGiven) refuse("--ring is a " + workerThread + " option; " + guarded + "'s queue has no limit");
        config.Clients = clients;
        config.Workers = worker ? workers : servers;
    }
    // The two searches share no limits, so mixing their options is refused and not ignored. This
    // has to wait until the loop is done, because --prove may come after --seed.
    if (request.Prove && randomGiven)
        refuse("--seed and --schedules are the random search's; --prove tries every schedule (its budget: --budget-states, --budget-time)");
    if (!request.Prove && budgetGiven) refuse("--budget-states and --budget-time are --prove's; the random search's budget is --schedules");
    // Problem runs only when nothing was refused before, so it judges a configuration whose fields
    // were all read properly. Ordinary range mistakes such as "--clients 0" are found here, as
    // such numbers fit the field and pass the loop.
    if (error.empty()) error = uExperiments::Problem(config);
    if (!error.empty()) {
        // A refusal comes before help: "--help --bogus" is an error and does not show the help.
        // Arguments that are otherwise valid show it wherever --help stands among them.
        request.Action = TAction::Refuse;
        request.Error = std::move(error);
    } else if (help) {
        request.Action = TAction::Help;
    }
    return request;
}

std::string HelpText() {
    std::string text =
        "Usage: ravelin explore [OPTION]...\n"
        "Looks for a schedule in which a pattern, as designed or broken on purpose,\n"
        "goes wrong. It runs the pattern again and again on real threads, one call at\n"
        "a time and with no pauses, each time in an order chosen from the seed (by\n"
        "seeded random choice and by probabilistic concurrency testing), and stops at\n"
        "the first fault: a stall (no thread can move while work is left), a take\n"
        "from an empty queue or ring, or a put into a full ring. It then prints the\n"
        "fault, the schedule and the command that find it again, and its steps, one\n"
        "a line, as the monitors window tells them. No window opens; no display is\n"
        "needed.\n"
        "\n";
    for (const TOption& option : kOptions) {
        if (!option.Listed) continue;
        std::string head = "  " + Spelled(option);
        if (!option.Value.empty()) {
            head += ' ';
            head += option.Value;
        }
        // Pads to the description column, or by one space when the head already reaches it. "
        // --ring N" has 10 characters and is filled to 20, and "  --budget-states N" has 19 and
        // just gets its one space.
        head.resize(std::max(head.size() + 1, kDescriptionColumn), ' ');
        std::string description = Description(option.Kind);
        // Indents the continued lines of a description. After a newline at position p, 20 spaces
        // go in at p + 1 and the search resumes at p + 21, the first character of the text.
        // Without that step it would find the same newline for ever.
        for (std::size_t at = 0; (at = description.find('\n', at)) != std::string::npos; at += kDescriptionColumn + 1)
            description.insert(at + 1, kDescriptionColumn, ' ');
        text += head + description + '\n';
        for (const auto& [name, words] : Choices(option.Kind)) {
            std::string line(kListColumn, ' ');
            line += name;
            // The explanations start at column 44, or two spaces after a name that would run past
            // it. "as-designed" ends at 33 and is filled to 44.
            line.resize(std::max(line.size() + 2, 2 * kListColumn), ' ');
            line += words;
            text += line + '\n';
        }
    }
    text +=
        "\n"
        "A value follows its option as the next argument or after '=' (--ring=2).\n"
        "An option of another pattern is refused (--workers with\n"
        "guarded-suspension; --servers or --ring with worker-thread; --clients or\n"
        "--workers with bounded-buffer, which has --producers and --consumers).\n"
        "There are no pauses to set: a search cuts them to zero and chooses the\n"
        "order itself.\n"
        "\n"
        "With --prove every schedule is searched, runs that reach a state already\n"
        "explored cut short and identical threads merged, and it says one of three\n"
        "things: no schedule fails (proved), the failure with the fewest\n"
        "preemptions and then the fewest steps, or that the budget ran out and\n"
        "nothing is proved.\n"
        "\n"
        "Exit status: 1 when a fault was found; 0 when none was within the budget,\n"
        "which does not make the configuration safe (with --prove: only when the\n"
        "search completed and no schedule fails); 2 on a bad argument; 3 when\n"
        "the search could not run; 4 when --prove's budget ran out (nothing is\n"
        "proved).\n"
        "\n"
        "Example: the stall that Notify in place of NotifyAll allows:\n"
        "  ravelin explore --pattern worker-thread --variant notify-one --clients 1 \\\n"
        "      --workers 2 --ring 1 --requests 3 --schedules 10000 --seed 7\n"
        "and the stall of one condition with Notify, which two conditions have not:\n"
        "  ravelin explore --pattern bounded-buffer --variant one-condition \\\n"
        "      --producers 1 --consumers 2 --ring 1 --requests 3\n";
    return text;
}

// Writes the same rows, in the same order, as the help, but as roff for the manual page. Each
// option is a tagged paragraph: a macro line with its name, then its description.
std::string ManualOptions() {
    std::string roff;
    for (const TOption& option : kOptions) {
        if (!option.Listed) continue;
        roff += ".TP\n";
        // The macros set their arguments in alternating fonts: names in bold, the comma in roman,
        // a value in italic. The quotes keep a leading space within an argument, without which
        // "--ring n" would be printed as one word.
        if (option.Kind == TKind::Help)
            roff += ".BR \\-h \", \" " + Roff(Option(option.Name)) + '\n';
        else if (option.Value.empty())
            roff += ".B " + Roff(Option(option.Name)) + '\n';
        else
            roff += ".BI " + Roff(Option(option.Name)) + " \" " + Lower(option.Value) + "\"\n";
        std::string description = Description(option.Kind);
        // The line breaks in a description suit the fixed columns of the help; the manual fills
        // its own lines. This must come before Roff, so that no word after a break is treated as
        // the start of a line.
        std::replace(description.begin(), description.end(), '\n', ' ');
        roff += Roff(description) + '\n';
        const auto choices = Choices(option.Kind);
        if (choices.empty()) continue;
        // Indents the variants under their option until the matching .RE. The two must stay
        // paired, or the options that follow would be indented as well.
        roff += ".RS\n";
        for (const auto& [name, words] : choices) roff += ".TP\n.B " + Roff(name) + '\n' + Roff(words) + '\n';
        roff += ".RE\n";
    }
    return roff;
}

// Seed and schedules are both written out, even at their defaults, because the choices start from
// the seed and the search must be allowed to go as far again.
std::string CommandOf(const TConfig& config, std::uint64_t seed, std::int32_t schedules) {
    return CommandOf(config) + " --" + std::string(OptionOf(TKind::Seed).Name) + ' ' + std::to_string(seed) + " --" +
           std::string(OptionOf(TKind::Schedules).Name) + ' ' + std::to_string(schedules);
}

// Leaves out seed and schedules, which Parse refuses beside --prove. No budget is written either,
// so the printed command searches without a limit.
std::string ProveCommandOf(const TConfig& config) { return CommandOf(config) + " --" + std::string(OptionOf(TKind::Prove).Name); }

// The reverse of the last part of Parse: it must name a count by the option which that pattern
// accepts, or the printed command would be refused when pasted back. For the stall in the help's
// example it gives "ravelin explore --pattern worker-thread --variant notify-one --clients 1
// --requests 3 --workers 2 --ring 1". Values at their defaults are written too, so the command
// does not depend on them.
std::string CommandOf(const TConfig& config) {
    const bool worker = config.Pattern == TPattern::WorkerThread;
    std::string command = kProgram;
    auto add = [&](TKind kind, std::string_view value) {
        command += ' ';
        command += Option(OptionOf(kind).Name);
        command += ' ';
        command.append(value);
    };
    add(TKind::Pattern, uExperiments::NameOf(config.Pattern));
    add(TKind::Variant, uExperiments::NameOf(config.Variant));
    const bool buffer = config.Pattern == TPattern::BoundedBuffer;
    add(buffer ? TKind::Producers : TKind::Clients, std::to_string(config.Clients));
    add(TKind::Requests, std::to_string(config.Requests));
    add(buffer ? TKind::Consumers : worker ? TKind::Workers : TKind::Servers, std::to_string(config.Workers));
    // The ring is named only for patterns that have one; Parse would refuse it for Guarded
    // Suspension.
    if (uExperiments::HasRing(config.Pattern)) add(TKind::Ring, std::to_string(config.Ring));
    return command;
}

}  // namespace uExplore
