// Moving a damaged file of the user's out of the way: beside it, under a name that says so,
// never over anything.
#include "io/MoveAside.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each call builds the same folder under the test home; the tests create it themselves before
// writing into it.
juce::File scratch()
{
    return juce::File(mw::testing::testHome()).getChildFile("aside");
}

// Every file in a folder with its text.
std::map<juce::String, juce::String> filesIn(const juce::File& folder)
{
    // Keyed by file name, so comparing two maps checks the names and the contents at once; the
    // listing neither recurses nor follows links.
    std::map<juce::String, juce::String> files;
    for (const auto& f :
         folder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        files[f.getFileName()] = f.loadFileAsString();
    return files;
}

// Formats the current minute as year-month-day-hourminute, the same shape as the stamp the regex
// below expects in a moved name.
juce::String thisMinute()
{
    return juce::Time::getCurrentTime().formatted("%Y-%m-%d-%H%M");
}
} // namespace

TEST(MoveAside, TheFileGetsANameThatSaysWhatHappenedAndWhen)
{
    const auto file = scratch().getChildFile("midimap.xml");
    ASSERT_TRUE(scratch().createDirectory());
    ASSERT_TRUE(file.replaceWithText("damaged"));

    const auto aside = mw::io::moveAside(file, "unreadable");
    EXPECT_EQ(aside.getParentDirectory(), scratch());
    EXPECT_TRUE(std::regex_match(aside.getFileName().toStdString(),
                                 std::regex(R"(midimap\.xml\.unreadable-\d{4}-\d{2}-\d{2}-\d{4})")))
        << aside.getFileName();
    // The moved file is the only one left, so the damaged name is gone and no other file was made.
    EXPECT_EQ(filesIn(scratch()), (std::map<juce::String, juce::String>{{aside.getFileName(), "damaged"}}));

    // A second call on the name that was moved away finds nothing and returns a default File.
    EXPECT_EQ(mw::io::moveAside(file, "unreadable"), juce::File()); // nothing there any more
}

TEST(MoveAside, TakenNamesAreNeverReplaced)
{
    ASSERT_TRUE(scratch().createDirectory());
    const auto file = scratch().getChildFile("Mottlewisp.settings");
    // Names this minute and the next would give are taken, so a minute turning over in the
    // middle still meets a taken name.
    std::map<juce::String, juce::String> expected;
    const auto nextMinute =
        (juce::Time::getCurrentTime() + juce::RelativeTime::minutes(1)).formatted("%Y-%m-%d-%H%M");
    // Four names are taken in advance: the bare stamp and its "-2" form for this minute and for
    // the next.
    for (const auto& minute : {thisMinute(), nextMinute})
        for (const auto& counter : {juce::String(), juce::String("-2")})
        {
            const auto name = "Mottlewisp.settings.unreadable-" + minute + counter;
            ASSERT_TRUE(scratch().getChildFile(name).replaceWithText("earlier " + name));
            expected[name] = "earlier " + name;
        }

    // Three moves in a row, each from a freshly written file; emplace reports false if the
    // returned name was already in the map, which means a taken name was used.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(file.replaceWithText("damaged " + juce::String(i)));
        const auto aside = mw::io::moveAside(file, "unreadable");
        ASSERT_NE(aside, juce::File());
        EXPECT_TRUE(expected.emplace(aside.getFileName(), "damaged " + juce::String(i)).second)
            << aside.getFileName() << " was taken";
    }
    // The earlier files keep their own text, so none of them was overwritten.
    EXPECT_EQ(filesIn(scratch()), expected);
}

TEST(MoveAside, ALinkStaysAndWhatItLeadsToIsMovedBesideItself)
{
    const auto link = scratch().getChildFile("Presets/Lead.xml");
    const auto real = scratch().getChildFile("Shared/Lead.xml");
    ASSERT_TRUE(link.getParentDirectory().createDirectory());
    ASSERT_TRUE(real.getParentDirectory().createDirectory());
    ASSERT_TRUE(real.replaceWithText("damaged"));
    ASSERT_EQ(::symlink("../Shared/Lead.xml", link.getFullPathName().toRawUTF8()), 0);

    const auto aside = mw::io::moveAside(link, "unreadable");
    // The moved file lands in Shared, beside the file the link leads to, not in Presets beside the
    // link.
    EXPECT_EQ(aside.getParentDirectory(), real.getParentDirectory());
    EXPECT_EQ(aside.loadFileAsString(), "damaged");
    EXPECT_FALSE(real.exists());
    // lstat looks at the link itself, without following it.
    struct stat info = {};
    EXPECT_EQ(::lstat(link.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was moved, not what it leads to";
}

TEST(MoveAside, ANameAsLongAsTheFileSystemAllowsIsShortenedToFit)
{
    ASSERT_TRUE(scratch().createDirectory());
    // 251 letters and ".xml" make 255 bytes, the usual limit for one name, so no suffix fits
    // without shortening.
    const auto file = scratch().getChildFile(juce::String::repeatedString("n", 251) + ".xml");
    ASSERT_TRUE(file.appendText("damaged")); // in place: a temporary file's longer name would not fit
    const auto aside = mw::io::moveAside(file, "unreadable");
    ASSERT_NE(aside, juce::File());
    EXPECT_EQ(aside.loadFileAsString(), "damaged");
    EXPECT_TRUE(aside.getFileName().startsWith("nnnn"));
    EXPECT_TRUE(
        aside.getFileName().contains(".unreadable-" + thisMinute().upToLastOccurrenceOf("-", false, false)));
    EXPECT_LE(aside.getFileName().getNumBytesAsUTF8(), 255u);
}
