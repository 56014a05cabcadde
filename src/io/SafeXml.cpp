#include "io/SafeXml.h"

#include <climits>
#include <cstring>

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
        for (;;)
        {
            if (!startTag())
                return result;
            if (depth == 0)
                return result; // the root element was empty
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
    int depth = 0;
    XmlCheck result;

    bool fail(const char* why)
    {
        result.problem = why;
        return false;
    }

    bool at(const char* prefix) const { return std::strncmp(s + i, prefix, std::strlen(prefix)) == 0; }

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
                if (++digits > 8)
                    return fail("a character reference that is too long");
                const char c = s[i];
                const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
                value = value * (hex ? 16 : 10) + digit;
            }
            if (digits == 0 || i >= n || s[i] != ';')
                return fail("a malformed character reference");
            if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return fail("a character reference to no character");
            ++i;
            return true;
        }
        if (!skipName() || i >= n || s[i] != ';')
            return fail("a malformed entity reference");
        ++i;
        return true;
    }

    // s[i] is '<' of a start tag: its name and attributes, then one level deeper unless it
    // closes itself.
    bool startTag()
    {
        ++i;
        if (!skipName())
            return fail("a tag without a name");
        for (;;)
        {
            skipSpace();
            if (i >= n)
                return fail("an unterminated tag");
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
            if (i >= n)
                return fail("elements left open");
            const char c = s[i];
            if (c == '&')
            {
                if (!entity())
                    return false;
                continue;
            }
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

XmlCheck checkXmlForParser(const juce::String& text, int maxDepth)
{
    return Checker(text.toRawUTF8(), maxDepth).run();
}

std::unique_ptr<juce::XmlElement> parseXmlWithinDepth(const juce::String& text, int maxDepth)
{
    if (checkXmlForParser(text, maxDepth).problem.isNotEmpty())
        return nullptr;
    return juce::parseXML(text);
}

bool readTextFileWithin(const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    if (!file.existsAsFile())
        return false;
    // The size of the file that was opened: another process may replace the file at the path
    // between a look at its size and the opening.
    juce::FileInputStream in(file);
    if (!in.openedOk() || in.getTotalLength() > maxBytes)
        return false;
    text = in.readEntireStreamAsString();
    return true;
}
} // namespace mw::io
