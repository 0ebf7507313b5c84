#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "glyphs/glyph_records.hpp"
#include "glyphs/glyph_table.hpp"
#include "tests/core/fake_host.hpp"

namespace glyphpad::testing {
namespace {

std::array<std::int32_t, 4> glyph(int code) {
    return {GlyphTable.get(code, 0), GlyphTable.get(code, 1), GlyphTable.get(code, 2), GlyphTable.get(code, 3)};
}

// Words from a glyph written as its 16 hexadecimal row digits.
std::array<std::int32_t, 4> words(const char* hex) {
    std::array<std::int32_t, 4> w{};
    for (int j = 0; j < 4; ++j) w[j] = std::stoi(std::string(hex + 4 * j, 4), nullptr, 16);
    return w;
}

class GlyphTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.stdout_redirected = true;
        run_steps(fake, [] { load_glyphs(); });
    }
    void TearDown() override { use_record_store(nullptr, 0); }
    FakeHost fake;
};

TEST_F(GlyphTableTest, LoadsTheEmbeddedFont) {
    EXPECT_FALSE(fake.ended);
    struct Case {
        int code;
        const char* rows;
    } cases[] = {
        {0, "0000000000000000"},   {1, "7E81A581BD99817E"},   {7, "0000000000000000"},
        {13, "3C6666663C187E18"},  {32, "0000000000000000"},  {65, "3078CCCCFCCCCC00"},
        {127, "0010386CC6C6FE00"}, {219, "FFFFFFFFFFFFFFFF"}, {254, "00003C3C3C3C0000"},
        {255, "00003C3C3C3C0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph(c.code), words(c.rows)) << "glyph " << c.code;
    EXPECT_EQ(glyph(65), (std::array<std::int32_t, 4>{12408, 52428, 64716, 52224}));
    EXPECT_EQ(glyph(219), (std::array<std::int32_t, 4>{65535, 65535, 65535, 65535}));
    EXPECT_EQ(record_cursor.position + 1, GlyphRecordsSize);  // on the end mark
}

TEST_F(GlyphTableTest, RecordTextsHaveTheirExactForm) {
    // Every record: two spaces, four unsigned decimals joined by " , ";
    // record 7 alone is written without spaces around its commas.
    const std::regex record("  (0|[1-9][0-9]*)( , (0|[1-9][0-9]*)){3}");
    const char* text = GlyphRecords;
    for (int code = 0; code < 256; ++code) {
        std::string r(text);
        if (code == 7) {
            EXPECT_EQ(r, "  0,0,0,0");
        } else {
            EXPECT_TRUE(std::regex_match(r, record)) << code << ": " << r;
        }
        text += r.size() + 1;
    }
    EXPECT_EQ(*text, end_mark);
    EXPECT_EQ(std::string_view(GlyphRecords, GlyphRecordsSize).find(end_mark), GlyphRecordsSize - 1);
}

TEST_F(GlyphTableTest, ReadingPastTheLastRecordIsOutOfData) {
    run_steps(fake, [] {
        load_glyphs();
        read_number();
    });
    EXPECT_TRUE(fake.ended);
    EXPECT_TRUE(fake.output.starts_with("\r\nOut of DATA in line No line number in module GLYPHPAD at address "))
        << fake.output;
}

struct StoreCase {
    const char* name;
    std::string store;
    std::vector<std::int32_t> numbers;  // read before the end
    const char* failure;                // nullptr: none
};

class RecordReaderTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(RecordReaderTest, ReadsItemsAndFailsOnBadOnes) {
    const StoreCase& c = GetParam();
    FakeHost fake;
    fake.stdout_redirected = true;
    std::vector<std::int32_t> got;
    run_steps(fake, [&] {
        use_record_store(c.store.data(), c.store.size());
        for (;;) got.push_back(read_number());
    });
    use_record_store(nullptr, 0);
    EXPECT_EQ(got, c.numbers);
    std::string expected = std::string("\r\n") + c.failure + " in line ";
    EXPECT_TRUE(fake.output.starts_with(expected)) << fake.output;
}

std::string store(std::initializer_list<std::string_view> records) {
    std::string s;
    for (auto r : records) {
        s += r;
        s += '\0';
    }
    return s + end_mark;
}

INSTANTIATE_TEST_SUITE_P(
    Stores, RecordReaderTest,
    ::testing::Values(
        StoreCase{"ItemsFlowAcrossRecords", store({"  1 , 2", "3,4"}), {1, 2, 3, 4}, "Out of DATA"},
        StoreCase{"BlanksInsideANumberAreSkipped", store({"  1 2 , 3\t4\r5", " \n6 "}), {12, 345, 6}, "Out of DATA"},
        StoreCase{"LargestWordIsPositive", store({"65535"}), {65535}, "Out of DATA"},
        StoreCase{"OtherCharacterAfterAnItem", store({"  12 x"}), {}, "Syntax error"},
        StoreCase{"SignIsNotANumber", store({"  -1"}), {}, "Syntax error"},
        StoreCase{"EmptyStore", store({}), {}, "Out of DATA"},
        StoreCase{"NoBytesAtAll", std::string(), {}, "Out of DATA"},
        StoreCase{"StoreWithoutEndMark", std::string("  7\0", 4), {7}, "Out of DATA"},
        StoreCase{"NumberBeyond32Bits", store({"99999999999"}), {}, "Overflow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphTableAccess, EverySubscriptIsChecked) {
    struct Case {
        int code, word;
    } cases[] = {{256, 0}, {-1, 0}, {0, 4}, {0, -1}};
    for (const Case& c : cases) {
        FakeHost fake;
        fake.stdout_redirected = true;
        run_steps(fake, [&] { GlyphTable.get(c.code, c.word); });
        EXPECT_TRUE(fake.output.starts_with("\r\nSubscript out of range in ")) << c.code << "," << c.word;
        FakeHost fake2;
        fake2.stdout_redirected = true;
        run_steps(fake2, [&] { GlyphTable.set(c.code, c.word, 0); });
        EXPECT_TRUE(fake2.output.starts_with("\r\nSubscript out of range in ")) << c.code << "," << c.word;
    }
}

}  // namespace
}  // namespace glyphpad::testing
