#include "database/title_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>

namespace bq {
namespace {

TEST(TitleRecordTest, ParseTakesNinePiecesAndIgnoresTheRest)
{
    const TitleRecord record = TitleRecord::parse("ID,Title,L,S,P,G,990101,PS,R,extra,more");
    EXPECT_EQ(record, (TitleRecord{"ID", "Title", "L", "S", "P", "G", "990101", "PS", "R"}));
    EXPECT_EQ(TitleRecord::parse("A,B"), (TitleRecord{"A", "B", "", "", "", "", "", "", ""}));
    EXPECT_EQ(TitleRecord::parse(""), TitleRecord{});
    EXPECT_EQ(TitleRecord::parse(",,x").columnL, "x");
    EXPECT_EQ(TitleRecord::parse("a\"b,\"t\"").id, "a\"b");  // a quote inside a field is ordinary
}

// A record from its leading fields; the rest stay empty.
TitleRecord recordOf(std::initializer_list<std::string> leading)
{
    TitleRecord record;
    std::string* const fields[] = {&record.id,          &record.title,       &record.columnL,
                                   &record.columnS,     &record.columnP,     &record.columnG,
                                   &record.releaseDate, &record.machineCode, &record.columnR};
    size_t i = 0;
    for (const std::string& field : leading) *fields[i++] = field;
    return record;
}

TEST(TitleRecordTest, QuotedFieldsAreUnquoted)
{
    struct Case {
        const char* line;
        TitleRecord record;
    };
    const Case cases[] = {
        {"A,\"Snow, The Game\",L", recordOf({"A", "Snow, The Game", "L"})},
        {"A,\"say \"\"hi\"\"\",L", recordOf({"A", "say \"hi\"", "L"})},
        {"A,\"\",\"\"\"\",L", recordOf({"A", "", "\"", "L"})},
        {"\"SLPS-01234, SLPS-01235\",T", recordOf({"SLPS-01234, SLPS-01235", "T"})},
        {"A,\"\xE3\x82\xB2,\xE3\x83\xA0\"", recordOf({"A", "\xE3\x82\xB2,\xE3\x83\xA0"})},
        // Quoted commas do not shift the columns after them.
        {"\"a,b\",\"c,d\",L,S,P,G,990101,PS2,\"r,r\",\"x,y\"",
         TitleRecord{"a,b", "c,d", "L", "S", "P", "G", "990101", "PS2", "r,r"}},
        // A quote never closed takes the rest of the line, commas and all.
        {"A,\"open, to the end,,PS2,", recordOf({"A", "open, to the end,,PS2,"})},
        {"A,\"a\"\"b,c", recordOf({"A", "a\"b,c"})},
        {"A,\"", recordOf({"A", ""})},
        // Text after the closing quote stays, up to the next comma.
        {"A,\"ab\"cd,L", recordOf({"A", "abcd", "L"})},
        // Only a quote that opens a field is special.
        {"a\"b,t \"x\",\"\"", recordOf({"a\"b", "t \"x\"", ""})},
    };
    for (const Case& c : cases) EXPECT_EQ(TitleRecord::parse(c.line), c.record) << c.line;
}

TEST(TitleRecordTest, ToLineQuotesWhatParseWouldSplitAndTheReadGivesItBack)
{
    struct Case {
        std::string field;
        std::string written;
    };
    const Case cases[] = {
        {"Snow, The Game", "\"Snow, The Game\""},
        {"\"Best\" Hits", "\"\"\"Best\"\" Hits\""},
        {"\"", "\"\"\"\""},
        {",", "\",\""},
        {"a,\"b\",c", "\"a,\"\"b\"\",c\""},
        {"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0, 2", "\"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0, 2\""},
        // Anything else goes out as it is, as lines were always written.
        {"12\" Single", "12\" Single"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const TitleRecord record{c.field, c.field, "", "", "", "", "", "PS2", c.field};
        const std::string line = record.toLine();
        EXPECT_EQ(line, c.written + "," + c.written + ",,,,,,PS2," + c.written + ",") << c.field;
        EXPECT_EQ(TitleRecord::parse(line), record) << line;
    }
}

TEST(TitleRecordTest, ToLineEndsEveryFieldWithAComma)
{
    const TitleRecord record{"SLPS01234", "タイトル", "", "", "", "", "20040708", "PS2", ""};
    EXPECT_EQ(record.toLine(), "SLPS01234,タイトル,,,,,20040708,PS2,,");
    EXPECT_EQ(TitleRecord::parse(record.toLine()), record);
}

// Release times are local midnights; a fixed zone makes them exact numbers.
class ReleaseTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        useZone("JST-9");
    }
    void TearDown() override
    {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    static void useZone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    static std::optional<std::int64_t> timeOf(const char* date)
    {
        TitleRecord record;
        record.releaseDate = date;
        return record.releaseTime();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(ReleaseTime, DatesGiveLocalMidnight)
{
    struct Case {
        const char* date;
        std::optional<std::int64_t> time;
    };
    const Case cases[] = {
        {"991231", 946566000},                                  // 1999-12-31 00:00 +09:00
        {"690101", 3124191600},                                 // 2069-01-01: two digits below 70 are this century
        {"20040708", 1089212400},                               // 2004-07-08
        {"2004/07/08", 946652400},                              // another length stands for 2000-01-01
        {"", 946652400},           {"991301", 946652400},       // month 13 is January of the next year
        {"000100", 946566000},                                  // day 0 is the last day of the month before
        {"99a231", std::nullopt},                               // not a number
        {"+99123", std::nullopt},  {"19691231", std::nullopt},  // before 1970
        {"700101", std::nullopt},                               // 1970-01-01 00:00 here is still 1969 in UTC
    };
    for (const Case& c : cases) EXPECT_EQ(timeOf(c.date), c.time) << c.date;
}

TEST_F(ReleaseTime, SummerTimeFollowsTheZoneRules)
{
    useZone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(timeOf("20040708"), 1089237600);  // 00:00 +02:00
    EXPECT_EQ(timeOf("20040108"), 1073516400);  // 00:00 +01:00
}

}  // namespace
}  // namespace bq
