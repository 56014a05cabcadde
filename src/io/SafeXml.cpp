/*
 * Checks XML text with a hand-written scanner before the framework's parser sees it, and reads
 * files into text without waiting on pipes or going beyond a byte limit. The Checker walks the
 * UTF-8 text once with a single index: prolog, then alternating startTag and content calls that
 * track nesting until the root closes, keeping the first problem and the deepest level seen.
 * readFileText opens, inspects and reads through one descriptor. readXmlFile takes a stamp before
 * reading, checks the text before parsing, and maps each failure to missing, unreadable or
 * damaged.
 */
#include "io/SafeXml.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mw::io
{
namespace
{
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters of names as the parser reads them, ASCII only.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// i, depth and result are never reset, so each instance scans its text once, through run.
class Checker
{
public:
    Checker(const char* text, int maxDepthToAllow) : s(text), n(std::strlen(text)), maxDepth(maxDepthToAllow)
    {
    }

    XmlCheck run()
    {
        if (!prolog())
            return result;
        // Each pass reads one start tag, then the content after it. Example: for <a><b/></a>,
        // startTag a sets depth 1, content stops at <b, startTag b self-closes and leaves depth 1,
        // and content reads </a> and brings depth to 0.
        for (;;)
        {
            if (!startTag())
                return result;
            if (depth == 0)
                return result; // the root element was empty
            // content returns either at a nested start tag, with depth above zero so the loop goes
            // on, or when the root has closed.
            if (!content())
                return result;
            if (depth == 0)
                return result; // the root element closed: the parser reads no further
        }
    }

private:
    const char* s;
    size_t n;
    size_t i = 0;
    int maxDepth;
    // Elements open now; a self-closing tag never raises it.
    int depth = 0;
    // problem stays empty unless fail was called; depth keeps the deepest level reached, a
    // self-closing tag's level included.
    XmlCheck result;

    // Returns false so that it can end a return statement. Scanning stops after it, so the message
    // is that of the first problem met.
    bool fail(const char* why)
    {
        result.problem = why;
        return false;
    }

    // strncmp stops at the text's terminating zero, so a prefix longer than the rest of the text
    // does not match and nothing past the end is read.
    bool at(const char* prefix) const { return std::strncmp(s + i, prefix, std::strlen(prefix)) == 0; }

    // On success i moves just past the terminator; on failure i is unchanged. Example: for
    // "ab-->c" from i = 0, "-->" is found at 2, so i becomes 5.
    bool skipPast(const char* terminator)
    {
        const char* found = std::strstr(s + i, terminator);
        if (found == nullptr)
            return false;
        i = (size_t) (found - s) + std::strlen(terminator);
        return true;
    }

    void skipSpace()
    {
        while (i < n && isSpace(s[i]))
            ++i;
    }

    // True only when at least one name character was taken. A name may also begin with a digit,
    // '-' or '.'.
    bool skipName()
    {
        const size_t start = i;
        while (i < n && isNameChar(s[i]))
            ++i;
        return i > start;
    }

    // Whitespace, the declaration and other processing instructions, comments; then the root.
    bool prolog()
    {
        for (;;)
        {
            skipSpace();
            // The order of tests matters: "<!--" is tried before "<!", so a comment is not refused
            // as a declaration.
            if (at("<?"))
            {
                i += 2;
                if (!skipPast("?>"))
                    return fail("an unterminated processing instruction");
            }
            else if (at("<!--"))
            {
                i += 4;
                if (!skipPast("-->"))
                    return fail("an unterminated comment");
            }
            else if (at("<!"))
                return fail("a document type or other declaration");
            else if (i < n && s[i] == '<')
                return true;
            else
                return fail(i < n ? "text before the root element" : "no root element");
        }
    }

    // "&name;", "&#123;" or "&#x1F;", naming a character other than zero, a surrogate or one
    // beyond U+10FFFF.
    bool entity()
    {
        // Called with s[i] at '&'; on success i is just past the ';'.
        ++i; // '&'
        if (i < n && s[i] == '#')
        {
            ++i;
            const bool hex = i < n && (s[i] == 'x' || s[i] == 'X');
            if (hex)
                ++i;
            long long value = 0;
            int digits = 0;
            for (; i < n && (hex ? isHexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9')); ++i)
            {
                // With at most eight digits the value stays below 16^8 and fits in long long.
                // Example: "&#x110000;" gives 0x110000, which is refused below as beyond U+10FFFF.
                if (++digits > 8)
                    return fail("a character reference that is too long");
                const char c = s[i];
                // Or-ing with 0x20 lowercases an ASCII letter, so 'F' and 'f' both give 15. The
                // loop condition has already let through only digits of the base in use.
                const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
                value = value * (hex ? 16 : 10) + digit;
            }
            // At least one digit and a ';' right after them, so "&#;" and "&#12" at the end of the
            // text both fail.
            if (digits == 0 || i >= n || s[i] != ';')
                return fail("a malformed character reference");
            if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return fail("a character reference to no character");
            ++i;
            return true;
        }
        // A named reference is checked only for its shape, so "&amp;" and "&anything;" pass alike.
        if (!skipName() || i >= n || s[i] != ';')
            return fail("a malformed entity reference");
        ++i;
        return true;
    }

    // s[i] is '<' of a start tag: its name and attributes, then one level deeper unless it
    // closes itself.
    bool startTag()
    {
        // The name must follow the '<' at once, so "< a>" fails.
        ++i;
        if (!skipName())
            return fail("a tag without a name");
        for (;;)
        {
            skipSpace();
            if (i >= n)
                return fail("an unterminated tag");
            // A self-closing tag counts one level deeper against the limit but leaves depth as it
            // was, since it holds nothing.
            if (s[i] == '/' && i + 1 < n && s[i + 1] == '>')
            {
                i += 2;
                result.depth = juce::jmax(result.depth, depth + 1);
                if (depth + 1 > maxDepth)
                {
                    result.tooDeep = true;
                    return fail("it nests too deeply");
                }
                return true;
            }
            if (s[i] == '>')
            {
                ++i;
                ++depth;
                result.depth = juce::jmax(result.depth, depth);
                if (depth > maxDepth)
                {
                    result.tooDeep = true;
                    return fail("it nests too deeply");
                }
                return true;
            }
            if (!skipName())
                return fail("a malformed attribute");
            skipSpace();
            if (i >= n || s[i] != '=')
                return fail("an attribute without a value");
            ++i;
            skipSpace();
            if (i >= n || (s[i] != '"' && s[i] != '\''))
                return fail("an attribute value without quotes");
            // quote records the mark that opened the value, so the other mark may appear inside
            // it, as in title="it's".
            const char quote = s[i++];
            for (;;)
            {
                if (i >= n)
                    return fail("an unterminated attribute value");
                if (s[i] == quote)
                {
                    ++i;
                    break;
                }
                // References in attribute values get the same checks as in text.
                if (s[i] == '&')
                {
                    if (!entity())
                        return false;
                    continue;
                }
                ++i;
            }
        }
    }

    // Text, comments, CDATA and closing tags, up to the next start tag or the root's end.
    bool content()
    {
        for (;;)
        {
            // Reaching the end with depth above zero means some element was never closed.
            if (i >= n)
                return fail("elements left open");
            const char c = s[i];
            if (c == '&')
            {
                if (!entity())
                    return false;
                continue;
            }
            // Text bytes, any non-ASCII UTF-8 included, are passed over one at a time.
            if (c != '<')
            {
                ++i;
                continue;
            }
            if (at("<!--"))
            {
                i += 4;
                if (!skipPast("-->"))
                    return fail("an unterminated comment");
            }
            else if (at("<![CDATA["))
            {
                // Nine bytes for "<![CDATA["; skipPast goes straight to "]]>", so references
                // inside the section are not looked at.
                i += 9;
                if (!skipPast("]]>"))
                    return fail("an unterminated CDATA section");
            }
            else if (at("</"))
            {
                i += 2;
                if (!skipName())
                    return fail("a closing tag without a name");
                skipSpace();
                if (i >= n || s[i] != '>')
                    return fail("a malformed closing tag");
                ++i;
                // Only the count of open elements is kept; once it reaches zero, run sees depth 0
                // and ends the scan.
                if (--depth == 0)
                    return true;
            }
            else if (at("<?"))
                return fail("a processing instruction inside an element");
            else if (at("<!"))
                return fail("a declaration inside an element");
            else
                return true; // a start tag
        }
    }
};
} // namespace

// The Checker lives only for this call, while text keeps its UTF-8 data alive.
XmlCheck checkXmlForParser(const juce::String& text, int maxDepth)
{
    return Checker(text.toRawUTF8(), maxDepth).run();
}

std::unique_ptr<juce::XmlElement> parseXmlWithinDepth(const juce::String& text, int maxDepth)
{
    // Any problem, too deep nesting included, returns null before the parser runs; the parser may
    // still refuse checked text, which also gives null.
    if (checkXmlForParser(text, maxDepth).problem.isNotEmpty())
        return nullptr;
    return juce::parseXML(text);
}

FileText readFileText(const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    if (file.getFullPathName().isEmpty())
        return FileText::missing;

    // Opened without waiting (a pipe would wait for a writer) and looked at once open: another
    // process may replace the file at the path between a look at it and the opening.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // ENOENT, which a link to nothing also gives, counts as missing; any other error, such as
    // EACCES, counts as cannotOpen.
    if (fd < 0)
        return errno == ENOENT ? FileText::missing : FileText::cannotOpen;

    struct stat info = {};
    FileText outcome = FileText::read;
    juce::MemoryBlock bytes;
    // fstat looks at the open descriptor, so the type and size checked belong to the very file
    // that is then read.
    if (::fstat(fd, &info) != 0)
        outcome = FileText::cannotOpen;
    else if (!S_ISREG(info.st_mode))
        outcome = FileText::notAFile;
    else if ((juce::int64) info.st_size > maxBytes)
        outcome = FileText::tooLarge;
    else
    {
        // Read to the end, however long the file has grown meanwhile, but never beyond the limit.
        char buffer[16384];
        for (;;)
        {
            // EINTR is retried. Any other read error ends the loop as cannotOpen, and the bytes
            // read so far are dropped.
            const auto got = ::read(fd, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                outcome = FileText::cannotOpen;
                break;
            }
            if (got == 0)
                break;
            bytes.append(buffer, (size_t) got);
            // Example: with maxBytes 20000 and a file that grew after fstat, the second 16384-byte
            // read brings the total to 32768, so reading stops as tooLarge.
            if ((juce::int64) bytes.getSize() > maxBytes)
            {
                outcome = FileText::tooLarge;
                break;
            }
        }
    }
    ::close(fd);

    // text is assigned only after a complete read; every other outcome leaves it as the caller had
    // it.
    if (outcome == FileText::read)
        text = juce::String::createStringFromData(bytes.getData(), (int) bytes.getSize());
    return outcome;
}

bool readTextFileWithin(const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    return readFileText(file, maxBytes, text) == FileText::read;
}

XmlFileRead readXmlFile(const juce::File& file, juce::int64 maxBytes, int maxDepth)
{
    XmlFileRead result;
    // Taken before the read, so a later comparison with a fresh stamp finds any replacement made
    // during the read or after it.
    result.stamp = FileStamp::of(file);
    juce::String text;
    // notAFile and cannotOpen both become unreadable; a file over the limit counts as damaged, not
    // unreadable.
    switch (readFileText(file, maxBytes, text))
    {
        case FileText::missing: result.outcome = XmlFileRead::Outcome::missing; return result;
        case FileText::notAFile:
        case FileText::cannotOpen: result.outcome = XmlFileRead::Outcome::unreadable; return result;
        case FileText::tooLarge:
            result.outcome = XmlFileRead::Outcome::damaged;
            result.problem = "it is far larger than such a file ever is";
            return result;
        case FileText::read: break;
    }

    const auto check = checkXmlForParser(text, maxDepth);
    // The parser runs only on text the checker passed. A null root from either path is damaged,
    // with "the parser refused it" when the checker found nothing.
    if (check.problem.isEmpty())
        result.root = juce::parseXML(text);
    if (result.root == nullptr)
    {
        result.outcome = XmlFileRead::Outcome::damaged;
        result.problem =
            "it is not readable XML (" +
            (check.problem.isNotEmpty() ? check.problem : juce::String("the parser refused it")) + ")";
        return result;
    }
    result.outcome = XmlFileRead::Outcome::read;
    return result;
}
} // namespace mw::io
