/*
 * Checks reading and writing of settings through app::TIniFile, comparing whole files byte by
 * byte. Tables of small files cover how names, blanks, quotes and encodings are read and which
 * bytes a write may change. The remaining tests look at the file system around a write: failures,
 * permissions, leftover files and symbolic links. A call of WriteString reaches the disk by
 * itself, which several tests rely on when they read the file right after it.
 */
#include "app/IniFile.h"

#include "soap/Exceptions.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace {

// Turns a literal into the type the tables hold; the text ends at its first zero byte.
QByteArray Bytes(const char* text)
{
    return QByteArray(text);
}

// Builds little-endian UTF-16 behind its byte-order mark, low byte first: "ğ" (U+011F) becomes 1F
// 01. The mark's length is passed explicitly.
QByteArray Utf16(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// Each test has a temporary directory of its own, so a listing of it shows just what that test
// left there.
class IniFileTest : public ::testing::Test {
protected:
    QString Path() const { return FDir.filePath(QStringLiteral("TorvexaTest.ini")); }

    // Without a path this writes the test's own file; the link test passes the link's target
    // instead. A failed ASSERT ends only this helper.
    void Store(const QByteArray& bytes, const QString& path = {})
    {
        QFile file(path.isEmpty() ? Path() : path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray Load(const QString& path = {}) const
    {
        QFile file(path.isEmpty() ? Path() : path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir FDir;
};

TEST_F(IniFileTest, ReadFollowsTheProfileRules)
{
    // Quotes are removed before the cut to 2047. Were it the other way round, the quoted value
    // would come back as its opening quote and 2046 characters, with the closing quote cut off.
    const QString longValue(3000, u'x');
    struct Case {
        const char* name;
        // nullopt means no file at all, which is not the same case as an empty file.
        std::optional<QByteArray> file;
        QString expected;
    } cases[] = {
        {"missing file gives the fallback", std::nullopt, "fallback"},
        {"missing section gives the fallback", Bytes("[Diger]\r\nServisAdres=a\r\n"), "fallback"},
        {"missing key gives the fallback", Bytes("[Ayarlar]\r\nBaska=a\r\n"), "fallback"},
        {"empty value is a value", Bytes("[Ayarlar]\r\nServisAdres=\r\n"), ""},
        {"plain value", Bytes("[Ayarlar]\r\nServisAdres=http://h:1\r\n"), "http://h:1"},
        {"names match without regard to case", Bytes("[AYARLAR]\r\nservisadres=http://h:2\r\n"), "http://h:2"},
        {"blanks around names and value", Bytes("  [ Ayarlar ]  \r\n  ServisAdres =  http://h:3  \r\n"), "http://h:3"},
        {"double quotes are stripped", Bytes("[Ayarlar]\r\nServisAdres=\"http://h:4\"\r\n"), "http://h:4"},
        {"single quotes are stripped", Bytes("[Ayarlar]\r\nServisAdres='http://h:5'\r\n"), "http://h:5"},
        {"unpaired quotes stay", Bytes("[Ayarlar]\r\nServisAdres=\"http://h:6'\r\n"), "\"http://h:6'"},
        {"a lone quote stays", Bytes("[Ayarlar]\r\nServisAdres=\"\r\n"), "\""},
        {"only the outer pair goes", Bytes("[Ayarlar]\r\nServisAdres=\"\"a\"\"\r\n"), "\"a\""},
        {"a key of another section is not taken",
         Bytes("[Diger]\r\nServisAdres=yanlis\r\n[Ayarlar]\r\nBaska=b\r\n"), "fallback"},
        {"the key after blank lines and comments", Bytes("\r\n; not\r\n[Ayarlar]\r\n\r\n;x=y\r\nServisAdres=z\r\n"), "z"},
        {"first of two equal keys", Bytes("[Ayarlar]\r\nServisAdres=bir\r\nServisAdres=iki\r\n"), "bir"},
        {"value may hold '='", Bytes("[Ayarlar]\r\nServisAdres=http://h/?a=b\r\n"), "http://h/?a=b"},
        {"lines ending in LF only", Bytes("[Ayarlar]\nServisAdres=lf\n"), "lf"},
        {"last line without line end", Bytes("[Ayarlar]\r\nServisAdres=son"), "son"},
        {"UTF-8 text", Bytes("[Ayarlar]\r\nServisAdres=https://çağrı.örnek\r\n"), "https://çağrı.örnek"},
        {"UTF-8 with byte-order mark", Bytes("\xEF\xBB\xBF[Ayarlar]\r\nServisAdres=bom\r\n"), "bom"},
        {"UTF-16 with byte-order mark", Utf16("[Ayarlar]\r\nServisAdres=https://ğ:1\r\n"), "https://ğ:1"},
        {"3000 characters are cut to 2047", ("[Ayarlar]\r\nServisAdres=" + longValue + "\r\n").toUtf8(),
         longValue.left(2047)},
        {"quotes go before the cut", ("[Ayarlar]\r\nServisAdres=\"" + longValue + "\"\r\n").toUtf8(),
         longValue.left(2047)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the file of the case before, since a case without a file stores none.
        QFile::remove(Path());
        if (c.file)
            Store(*c.file);
        app::TIniFile ini(Path());
        EXPECT_EQ(ini.ReadString("Ayarlar", "ServisAdres", "fallback"), c.expected);
    }
}

TEST_F(IniFileTest, WriteReplacesInPlaceAndKeepsEveryOtherLine)
{
    // Only the key's own line may change. The bytes FF FE in the middle of a file are not valid
    // UTF-8 and must survive, so untouched lines cannot be decoded and encoded again. The replaced
    // line loses the blanks around name and value but keeps the file's spelling of the name. A new
    // key goes behind the section's last line with content, before the blank line that separates
    // the next section.
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        QString value;
        QByteArray after;
    } cases[] = {
        {"missing file is created", std::nullopt, "https://localhost:8080",
         "[Ayarlar]\r\nServisAdres=https://localhost:8080\r\n"},
        {"empty file gets the section", Bytes(""), "v", "[Ayarlar]\r\nServisAdres=v\r\n"},
        {"value replaced in place",
         Bytes("; kept\r\n[Ayarlar]\r\nOnce=1\r\nServisAdres=eski\r\nSonra=2\r\n[Diger]\r\nServisAdres=x\r\n"), "yeni",
         "; kept\r\n[Ayarlar]\r\nOnce=1\r\nServisAdres=yeni\r\nSonra=2\r\n[Diger]\r\nServisAdres=x\r\n"},
        {"other lines keep their bytes",
         Bytes("[Diger]\nA = 1 \n\xFF\xFE broken\r\n[Ayarlar]\r\n  ServisAdres = eski  \r\nB=\"q\"\n"), "yeni",
         "[Diger]\nA = 1 \n\xFF\xFE broken\r\n[Ayarlar]\r\nServisAdres=yeni\r\nB=\"q\"\n"},
        {"the file's own spelling of the names stays", Bytes("[AYARLAR]\r\nservisadres=eski\r\n"), "yeni",
         "[AYARLAR]\r\nservisadres=yeni\r\n"},
        {"missing key goes behind the section's last line",
         Bytes("[Ayarlar]\r\nA=1\r\n\r\n[Diger]\r\nB=2\r\n"), "v", "[Ayarlar]\r\nA=1\r\nServisAdres=v\r\n\r\n[Diger]\r\nB=2\r\n"},
        {"missing key in the last section", Bytes("[Diger]\r\nB=2\r\n[Ayarlar]\r\nA=1\r\n"), "v",
         "[Diger]\r\nB=2\r\n[Ayarlar]\r\nA=1\r\nServisAdres=v\r\n"},
        {"missing section is appended", Bytes("[Diger]\r\nB=2\r\n"), "v", "[Diger]\r\nB=2\r\n[Ayarlar]\r\nServisAdres=v\r\n"},
        {"an unterminated last line gets its line end", Bytes("[Diger]\r\nB=2"), "v",
         "[Diger]\r\nB=2\r\n[Ayarlar]\r\nServisAdres=v\r\n"},
        {"empty value", Bytes("[Ayarlar]\r\nServisAdres=eski\r\n"), "", "[Ayarlar]\r\nServisAdres=\r\n"},
        {"text is written in UTF-8", std::nullopt, "https://çağrı:1", Bytes("[Ayarlar]\r\nServisAdres=https://çağrı:1\r\n")},
        {"UTF-8 byte-order mark stays", Bytes("\xEF\xBB\xBF[Ayarlar]\r\nServisAdres=a\r\n"), "b",
         "\xEF\xBB\xBF[Ayarlar]\r\nServisAdres=b\r\n"},
        {"UTF-16 stays UTF-16", Utf16("[Ayarlar]\r\nServisAdres=a\r\n[Diger]\r\nC=ğ\r\n"), "https://ş",
         Utf16("[Ayarlar]\r\nServisAdres=https://ş\r\n[Diger]\r\nC=ğ\r\n")},
        {"UTF-16 gets a new section in UTF-16", Utf16("[Diger]\r\nC=1\r\n"), "v",
         Utf16("[Diger]\r\nC=1\r\n[Ayarlar]\r\nServisAdres=v\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path());
        if (c.before)
            Store(*c.before);
        app::TIniFile ini(Path());
        ini.WriteString("Ayarlar", "ServisAdres", c.value);
        // WriteString has already saved, so this call must leave the file as it is.
        ini.UpdateFile();
        EXPECT_EQ(Load(), c.after);
        // The same object must return the new value after its own write.
        EXPECT_EQ(ini.ReadString("Ayarlar", "ServisAdres", "fallback"), c.value);
    }
}

TEST_F(IniFileTest, FailedWriteNamesTheFileAndLeavesNoTrace)
{
    // Two ways for a write to fail that do not depend on the user's permissions.
    struct Case {
        const char* name;
        QString path;
        bool pathIsDirectory;
    } cases[] = {
        {"directory missing", FDir.filePath("yok/TorvexaTest.ini"), false},
        {"the name is taken by a directory", Path(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pathIsDirectory) {
            ASSERT_TRUE(QDir().mkpath(c.path));
        }
        app::TIniFile ini(c.path);
        try {
            ini.WriteString("Ayarlar", "ServisAdres", "v");
            // Reached only when WriteString did not throw.
            ADD_FAILURE() << "no error";
        } catch (const soap::Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + c.path.toStdString());
        }
        // The refused value must not remain in the object either: a read after the failure gives
        // the fallback.
        EXPECT_EQ(ini.ReadString("Ayarlar", "ServisAdres", "fallback"), "fallback");
        // Hidden and system files are listed too, so a temporary file left by the failed write is
        // found. Directories are not listed, which keeps the one made above out of the result.
        const QStringList left = QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    }
}

TEST_F(IniFileTest, SaveReplacesTheWholeFileAndKeepsItsPermissions)
{
    Store("[Ayarlar]\r\nServisAdres=a\r\n");
    // Group read access is set on purpose: a file newly created in place of the old one would not
    // necessarily have it.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    app::TIniFile ini(Path());
    ini.WriteString("Ayarlar", "ServisAdres", "b");
    EXPECT_EQ(Load(), "[Ayarlar]\r\nServisAdres=b\r\n");
    // Takes out the bits 0x0700, Qt's rights of the current user, which depend on who runs the
    // test. Owner (0x7000), group (0x0070) and other (0x0007) remain to be compared.
    const QFile::Permissions ownerGroupOther(0x7777 & ~0x0700);
    EXPECT_EQ(QFile::permissions(Path()) & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Only the settings file is left; a temporary file used for saving would make it two.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(IniFileTest, LinkIsFollowedToItsTarget)
{
    // The target is in another directory, so a path wrongly resolved against the link's directory
    // would not reach it.
    QTemporaryDir elsewhere;
    // In the second round the target does not exist yet, and writing through the link has to
    // create it.
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "existing target" : "dangling link");
        const QString target = elsewhere.filePath(targetExists ? "ayar.ini" : "yeni.ini");
        if (targetExists)
            Store("[Ayarlar]\r\nServisAdres=a\r\nX=1\r\n", target);
        // Removes the link of the first round, not the file it points to.
        QFile::remove(Path());
        ASSERT_TRUE(QFile::link(target, Path()));

        app::TIniFile ini(Path());
        ini.WriteString("Ayarlar", "ServisAdres", "b");

        // Replacing the file at the link's own path would turn the link into a plain file and
        // leave the target as it was.
        EXPECT_TRUE(QFileInfo(Path()).isSymLink());
        EXPECT_EQ(Load(target), targetExists ? QByteArray("[Ayarlar]\r\nServisAdres=b\r\nX=1\r\n")
                                             : QByteArray("[Ayarlar]\r\nServisAdres=b\r\n"));
        // Read back through the link, with the names in small letters to show that case does not
        // matter here either.
        EXPECT_EQ(ini.ReadString("ayarlar", "servisadres", "fallback"), "b");
    }
}

} // namespace
