// Writing a file of the user's whole or not at all, through symbolic links the user made.
#include "io/SafeFileWrite.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every case below starts by deleting and recreating this folder.
juce::File scratch()
{
    return juce::File(mw::testing::testHome()).getChildFile("links");
}

// lstat reports on the link itself, so this is true for a link even when what it leads to does not
// exist.
bool isLink(const juce::File& file)
{
    struct stat info = {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

// readlink returns a byte count and no terminator, so only that many bytes are read; a failed or
// empty read gives an empty string.
juce::String linkText(const juce::File& link)
{
    char buffer[4096];
    const auto length = ::readlink(link.getFullPathName().toRawUTF8(), buffer, sizeof(buffer));
    return length > 0 ? juce::String::fromUTF8(buffer, (int) length) : juce::String();
}

// The link text is stored as given, so a relative target is resolved from the folder that holds
// the link.
void makeLink(const juce::File& link, const juce::String& to)
{
    ASSERT_TRUE(link.getParentDirectory().createDirectory());
    ASSERT_EQ(::symlink(to.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

// Every file under the scratch folder, links included, hidden ones (a temporary file) too.
juce::StringArray everything()
{
    // Recursive but not following links, so a linked folder shows up once as a link; the sort
    // makes two listings comparable.
    juce::StringArray all;
    for (const auto& f : scratch().findChildFiles(juce::File::findFilesAndDirectories, true, "*",
                                                  juce::File::FollowSymlinks::no))
        all.add(f.getRelativePathFrom(scratch()));
    all.sort(false);
    return all;
}
} // namespace

TEST(SafeFileWrite, ALinkStaysALinkAndWhatItLeadsToGetsTheText)
{
    struct Case
    {
        const char* what;
        std::function<void()> make; // makes "folder/file.xml" lead to "elsewhere/real.xml"
        juce::String realFile;      // relative to the scratch folder
    };
    const auto link = scratch().getChildFile("folder/file.xml");
    const Case cases[] = {
        {"an absolute link",
         [&] { makeLink(link, scratch().getChildFile("elsewhere/real.xml").getFullPathName()); },
         "elsewhere/real.xml"},
        {"a relative link", [&] { makeLink(link, "../elsewhere/real.xml"); }, "elsewhere/real.xml"},
        {"a link to a link",
         [&] {
             makeLink(link, "../middle/step.xml");
             makeLink(scratch().getChildFile("middle/step.xml"), "../elsewhere/real.xml");
         },
         "elsewhere/real.xml"},
        // ".." in a relative link leaves the folder that really holds it, not the linked name.
        {"a relative link inside a linked folder",
         [&] {
             // folder leads to deep/inner, so folder/file.xml is deep/inner/file.xml, whose
             // "../real.xml" means deep/real.xml.
             makeLink(scratch().getChildFile("folder"), "deep/inner");
             makeLink(scratch().getChildFile("deep/inner/file.xml"), "../real.xml");
         },
         "deep/real.xml"},
    };

    // With no target there yet, the write has to create the real file at the end of the chain.
    for (const bool targetExists : {true, false})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(c.what) + (targetExists ? "" : ", to a file not there yet"));
            scratch().deleteRecursively();
            ASSERT_TRUE(scratch().createDirectory());
            ASSERT_TRUE(scratch().getChildFile("elsewhere").createDirectory());
            ASSERT_TRUE(scratch().getChildFile("deep/inner").createDirectory());
            c.make();
            const auto real = scratch().getChildFile(c.realFile);
            if (targetExists)
            {
                ASSERT_TRUE(real.replaceWithText("old"));
            }
            const auto linksBefore = everything();

            ASSERT_TRUE(mw::io::replaceFileContents(link, "new").wasOk());
            EXPECT_TRUE(isLink(link));
            EXPECT_EQ(real.loadFileAsString(), "new");
            EXPECT_EQ(link.loadFileAsString(), "new");
            auto expected = linksBefore;
            // The listing may differ only by the real file, which is already in it when the target
            // existed beforehand.
            expected.addIfNotAlreadyThere(c.realFile);
            expected.sort(false);
            EXPECT_EQ(everything(), expected); // no temporary file left anywhere
        }
    }
}

TEST(SafeFileWrite, LinksInACircleAreWrittenNowhere)
{
    const auto a = scratch().getChildFile("a.xml");
    const auto b = scratch().getChildFile("b.xml");
    makeLink(a, "b.xml");
    makeLink(b, "a.xml");
    // a.xml leads to b.xml and b.xml back to a.xml, so following the links never reaches a file.
    const auto written = mw::io::replaceFileContents(a, "text");
    EXPECT_TRUE(written.failed());
    EXPECT_EQ(written.getErrorMessage(), "its symbolic links go round in a circle");
    // Both links keep their text, and no other file appears.
    EXPECT_EQ(linkText(a), "b.xml");
    EXPECT_EQ(linkText(b), "a.xml");
    EXPECT_EQ(everything(), (juce::StringArray{"a.xml", "b.xml"}));
}
