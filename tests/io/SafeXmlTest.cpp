// What the guarded XML reading lets through to the framework's parser, and how deep it counts.
#include "io/SafeXml.h"

#include <gtest/gtest.h>

#include <climits>

TEST(SafeXml, NestingDepthScanner)
{
    struct Case
    {
        const char* text;
        int depth;
    };
    const Case cases[] = {
        {"<a/>", 1},
        {"<a><b/></a>", 2},
        {"<?xml version=\"1.0\"?><a><b><c></c></b></a>", 3},
        {"<a><!-- <b><c><d> --></a>", 1},
        {"<a x=\"<b>\"><![CDATA[<c><d>]]></a>", 1},
        {"<a><b></b><b></b></a>", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mw::io::checkXmlForParser(c.text, INT_MAX).depth, c.depth) << c.text;
}

// What reaches the framework's XML parser: the plain XML the plug-in writes; nothing the parser
// could hang on, recurse without end on, or count differently from this check.
TEST(SafeXml, TheParserIsGivenOnlyPlainXml)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MidiMap>\r\n  <Entry cc=\"1\" "
         "param='a'/>\r\n</MidiMap>",
         true},
        {"<!-- a comment --><a>text &amp; &lt;&#233;&#x1F600;&unknown;<![CDATA[<b>]]><!-- <c> --></a>", true},
        {"<a/> trailing text the parser never reads <", true},
        {"<a x=\"<b>\" y = 'z'></a >", true},
        {"<a><?x?>text</a>", false},
        {"<a><?x?><b/></a>", false},
        {"<!DOCTYPE a><a/>", false},
        {"<a><!DOCTYPE a></a>", false},
        {"text<a/>", false},
        {"", false},
        {"<a x=y\"<b>\"></a>", false},
        {"<a x></a>", false},
        {"< a/>", false},
        {"<a>&#0;</a>", false},
        {"<a>&#x110000;</a>", false},
        {"<a>&#xD800;</a>", false},
        {"<a>& b;</a>", false},
        {"<a><b></a>", false},
        {"<a><!-- open", false},
        {"<a><![CDATA[ open", false},
        {"<a x=\"open/>", false},
    };
    for (const auto& c : cases)
    {
        const auto check = mw::io::checkXmlForParser(c.text, 64);
        EXPECT_EQ(check.problem.isEmpty(), c.accepted) << c.text << ": " << check.problem;
    }

    juce::String deep;
    for (int i = 0; i < 65; ++i)
        deep << "<a>";
    for (int i = 0; i < 65; ++i)
        deep << "</a>";
    EXPECT_TRUE(mw::io::checkXmlForParser(deep, 64).tooDeep);
    EXPECT_EQ(mw::io::checkXmlForParser(deep, 65).problem, juce::String());
}
