// Parsers for /proc/meminfo, /proc/stat, /proc/uptime, CPU lists and os-release. Text in, values out.
#include "SystemFiles.h"
#include "Numbers.h"

#include <limits>

namespace host {
namespace {

constexpr std::string_view kSpaces = " \t\r";

std::string_view trim(std::string_view text) { return trimSpaces(text); }

// Calls visit(line) for every line of text until it returns false.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        if (!visit(line)) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// "MemFree:         123456 kB" -> 123456 * 1024. A line without the kB unit is not a size and reads as nothing.
std::optional<uint64_t> meminfoBytes(std::string_view rest) {
    rest = trim(rest);
    const auto space = rest.find_first_of(kSpaces);
    if (space == std::string_view::npos) return std::nullopt;
    if (trim(rest.substr(space)) != "kB") return std::nullopt;
    const auto kib = parseWholeNumber<uint64_t>(rest.substr(0, space));
    if (!kib || *kib > std::numeric_limits<uint64_t>::max() / 1024) return std::nullopt;
    return *kib * 1024;
}

} // namespace

MeminfoFields parseMeminfo(std::string_view text) {
    MeminfoFields fields;
    forEachLine(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        const auto key = line.substr(0, colon);
        const auto rest = line.substr(colon + 1);
        // The first occurrence wins: the kernel writes each key once, and a repeated key is not to be trusted more.
        if (key == "MemTotal" && !fields.memTotal) fields.memTotal = meminfoBytes(rest);
        else if (key == "MemFree" && !fields.memFree) fields.memFree = meminfoBytes(rest);
        else if (key == "MemAvailable" && !fields.memAvailable) fields.memAvailable = meminfoBytes(rest);
        return true;
    });
    // More free than there is in all is not a reading.
    if (fields.memTotal && fields.memFree && *fields.memFree > *fields.memTotal) fields.memFree.reset();
    if (fields.memTotal && fields.memAvailable && *fields.memAvailable > *fields.memTotal) fields.memAvailable.reset();
    return fields;
}

std::optional<int64_t> parseBootTime(std::string_view text) {
    std::optional<int64_t> bootTime;
    forEachLine(text, [&](std::string_view line) {
        constexpr std::string_view kKey = "btime";
        if (line.substr(0, kKey.size()) != kKey || line.size() == kKey.size() ||
            kSpaces.find(line[kKey.size()]) == std::string_view::npos)
            return true;
        bootTime = parseWholeNumber<int64_t>(trim(line.substr(kKey.size())));
        return false;
    });
    if (bootTime && *bootTime < 0) return std::nullopt;
    return bootTime;
}

std::optional<double> parseUptimeSeconds(std::string_view text) {
    text = trim(text.substr(0, text.find('\n')));
    const auto field = text.substr(0, text.find_first_of(kSpaces));
    // The kernel writes plain decimals ("3605.91"); a sign or an exponent is not its writing.
    if (field.find_first_of("+eE") != std::string_view::npos) return std::nullopt;
    const auto seconds = parseDecimalNumber(field);
    if (!seconds || *seconds < 0) return std::nullopt;
    return seconds;
}

std::optional<unsigned> parseCpuListCount(std::string_view text) {
    text = trim(text.substr(0, text.find('\n')));
    if (text.empty()) return std::nullopt;
    unsigned long long count = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto range = text.substr(0, comma);
        const auto dash = range.find('-');
        const auto first = parseWholeNumber<unsigned>(range.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : parseWholeNumber<unsigned>(range.substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        count += static_cast<unsigned long long>(*last - *first) + 1;
        if (count > std::numeric_limits<unsigned>::max()) return std::nullopt;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return static_cast<unsigned>(count);
}

std::optional<std::string> parseOsReleaseValue(std::string_view text, std::string_view key) {
    std::optional<std::string> result;
    forEachLine(text, [&](std::string_view line) {
        line = trim(line);
        if (line.empty() || line.front() == '#') return true;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || line.substr(0, equals) != key) return true;
        std::string_view raw = line.substr(equals + 1);
        std::string value;
        if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
            const char quote = raw.front();
            raw.remove_prefix(1);
            bool closed = false;
            for (size_t i = 0; i < raw.size(); ++i) {
                const char c = raw[i];
                if (c == quote) {
                    closed = true;
                    break;
                }
                // Inside double quotes the shell keeps a backslash only before $ ` " \ ; single quotes keep all.
                if (quote == '"' && c == '\\' && i + 1 < raw.size() &&
                    std::string_view("$`\"\\").find(raw[i + 1]) != std::string_view::npos) {
                    value.push_back(raw[++i]);
                    continue;
                }
                value.push_back(c);
            }
            if (!closed) return true; // an unterminated quote is a broken line, not a value
        } else {
            value = std::string(raw);
        }
        result = std::move(value);
        return true; // a later assignment overrides an earlier one, as when the file is sourced
    });
    if (result && result->empty()) return std::nullopt;
    return result;
}

std::string_view trimSpaces(std::string_view text) {
    constexpr std::string_view kSpaces = " \t\r\n";
    const auto first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

} // namespace host
