/*
 * Splits a configuration text into lines, each keeping its own line end, and keeps a leading UTF-8
 * byte order mark apart, so that text() gives back the same bytes. Lookups parse lines again on
 * each call: findSection finds a header by name without regard to case, sectionEnd runs to the
 * next header, and findKey searches between the two. set and remove change, insert or erase one
 * line, and insertLine gives new lines the line end the file already uses.
 */
#include "runtime/ini_document.h"

#include <strings.h>

namespace {

// Blanks for trimming include carriage return, vertical tab and form feed besides spaces and tabs.
constexpr const char* kBlanks = " \t\r\v\f";
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

enum class LineKind { Blank, Comment, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::string name;  // section or key name
    std::string value; // entries
    bool hasEquals = false;
};

// Classifies a trimmed line by its first character: ";" is a comment, "[" a section, and anything
// else an entry, even without "=". Example: "Gain = 3" gives name "Gain", value "3"; "Flag" gives
// name "Flag", no "=" and an empty value.
ParsedLine parse(const std::string& raw) {
    ParsedLine line;
    std::string text = TrimBlanks(raw);
    if (text.empty()) return line;
    if (text[0] == ';') {
        line.kind = LineKind::Comment;
    } else if (text[0] == '[') {
        line.kind = LineKind::Section;
        std::size_t close = text.find(']');
        line.name =
            TrimBlanks(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        line.kind = LineKind::Entry;
        std::size_t equals = text.find('=');
        line.hasEquals = equals != std::string::npos;
        // Without "=", equals is npos and the whole line becomes the name.
        line.name = TrimBlanks(text.substr(0, equals));
        if (line.hasEquals) line.value = TrimBlanks(text.substr(equals + 1));
    }
    return line;
}

bool sameName(const std::string& a, const std::string& b) {
    // Names match without regard to case and only at equal length, so "Gain" does not match
    // "Gains".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

// A string of blanks only, or an empty one, gives an empty result.
std::string TrimBlanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

IniDocument::IniDocument(const std::string& content) {
    std::size_t start = 0;
    // The mark is kept apart from the first line, so a header on that line still parses as a
    // section.
    if (content.compare(0, 3, kByteOrderMark) == 0) {
        byteOrderMark_ = kByteOrderMark;
        start = 3;
    }
    bool styleKnown = false;
    // Text ending in "\n" yields no extra empty line, since the loop stops at the end; a last
    // piece without "\n" gets an empty end.
    while (start < content.size()) {
        std::size_t newline = content.find('\n', start);
        Line line;
        if (newline == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            line.text = content.substr(start, newline - start);
            line.end = "\n";
            // A carriage return before the line feed becomes part of the line end, so "a\r\n"
            // keeps text "a" and end "\r\n".
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r\n";
            }
            start = newline + 1;
            // The first line that has an end sets the style for new lines; a file with no line
            // break keeps "\n".
            if (!styleKnown) {
                lineEnd_ = line.end;
                styleKnown = true;
            }
        }
        lines_.push_back(std::move(line));
    }
}

std::string IniDocument::text() const {
    std::string out = byteOrderMark_;
    for (const Line& line : lines_)
        out += line.text + line.end;
    return out;
}

// The first header of that name wins; later sections of the same name are never searched.
std::size_t IniDocument::findSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        ParsedLine line = parse(lines_[i].text);
        if (line.kind == LineKind::Section && sameName(line.name, section)) return i;
    }
    return npos;
}

std::size_t IniDocument::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    // For the last section this runs to lines_.size().
    while (i < lines_.size() && parse(lines_[i].text).kind != LineKind::Section)
        ++i;
    return i;
}

std::size_t IniDocument::findKey(std::size_t header, const std::string& key) const {
    std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        ParsedLine line = parse(lines_[i].text);
        if (line.kind == LineKind::Entry && sameName(line.name, key)) return i;
    }
    return npos;
}

std::optional<std::string> IniDocument::value(const std::string& section,
                                              const std::string& key) const {
    std::size_t header = findSection(section);
    if (header == npos) return std::nullopt;
    std::size_t at = findKey(header, key);
    if (at == npos) return std::nullopt;
    // A key line without "=" yields an empty value.
    return parse(lines_[at].text).value;
}

std::vector<std::string> IniDocument::entries(const std::string& section) const {
    std::vector<std::string> out;
    std::size_t header = findSection(section);
    if (header == npos) return out;
    std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        ParsedLine line = parse(lines_[i].text);
        if (line.kind != LineKind::Entry) continue;
        // Entries are rebuilt from the trimmed parts, so "a = 1" is listed as "a=1".
        out.push_back(line.hasEquals ? line.name + "=" + line.value : line.name);
    }
    return out;
}

void IniDocument::insertLine(std::size_t at, std::string text) {
    // The line before the new one must end, or the two would run together.
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = lineEnd_;
    // The new line always gets the file's line end, so the file ends with one after an insert at
    // its end.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  Line{std::move(text), lineEnd_});
}

bool IniDocument::remove(const std::string& section, const std::string& key) {
    const std::size_t header = findSection(section);
    if (header == npos) return false;
    const std::size_t at = findKey(header, key);
    if (at == npos) return false;
    // Only the first key line of that name goes; a later line with the same name then becomes the
    // one read.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool IniDocument::set(const std::string& section, const std::string& key,
                      const std::string& value) {
    std::size_t header = findSection(section);
    if (header == npos) {
        // A missing section is added at the end of the file together with its key.
        insertLine(lines_.size(), "[" + section + "]");
        insertLine(lines_.size(), key + "=" + value);
        return true;
    }
    std::size_t at = findKey(header, key);
    if (at != npos) {
        ParsedLine old = parse(lines_[at].text);
        // The stored value is compared after trimming; an equal value returns false so the caller
        // can skip the write.
        if (old.hasEquals && old.value == value) return false;
        std::string& raw = lines_[at].text;
        std::size_t equals = raw.find('=');
        if (equals == std::string::npos) {
            // A key line without "=" is cut after its last non-blank and given the value: "Flag  "
            // becomes "Flag=on".
            raw = raw.substr(0, raw.find_last_not_of(kBlanks) + 1) + "=" + value;
            return true;
        }
        // Keep the key as written and the blanks after "=" that stood before a value.
        std::size_t valueStart = raw.find_first_not_of(" \t", equals + 1);
        // Example: "Gain = 3" has "=" at 5 and the value at 7, so keep is 7 and setting 5 gives
        // "Gain = 5"; a line ending in "=" keeps everything up to and including "=".
        std::size_t keep = valueStart == std::string::npos ? equals + 1 : valueStart;
        raw = raw.substr(0, keep) + value;
        return true;
    }
    // After the section's last key line: comments and blank lines after it stay below.
    std::size_t end = sectionEnd(header);
    // A section with no key lines gets the new key right after its header.
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < end; ++i)
        if (parse(lines_[i].text).kind == LineKind::Entry) insertAt = i + 1;
    insertLine(insertAt, key + "=" + value);
    return true;
}
