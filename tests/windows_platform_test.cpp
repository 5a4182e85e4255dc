// What wine cannot show of the Windows units, held to them in the process:
// the words of a reason in any language, and the attributes of new content.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "file_security.h"
#include "platform/error_codes_windows.h"

namespace {

std::wstring one_line(std::wstring text) {
    text.resize(as_one_line(text.data(), text.size()));
    return text;
}

TEST(WindowsReasons, AreOneLineWithoutTheirClosingFullStopInEveryScript) {
    const struct {
        const wchar_t* formatted;
        const wchar_t* line;
    } cases[] = {
        {L"The system cannot find the file specified.\r\n", L"The system cannot find the file specified"},
        {L"ファイルが見つかりません。\r\n", L"ファイルが見つかりません"},
        {L"系统找不到指定的文件。\r\n", L"系统找不到指定的文件"},
        {L"Access is denied\uFF0E \r\n", L"Access is denied"},
        {L"First line,\r\n  second line.\r\n", L"First line, second line"},
        {L"Version 1.2 of the file", L"Version 1.2 of the file"},
        {L"\r\n", L""},
    };
    for (const auto& test : cases) EXPECT_EQ(one_line(test.formatted), test.line);
}

TEST(WindowsAttributes, NewContentIsMarkedForArchivingAndKeepsWhatTheShellKeeps) {
    constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    EXPECT_EQ(attributes_of_new_content(FILE_ATTRIBUTE_NORMAL), DWORD{FILE_ATTRIBUTE_ARCHIVE});
    EXPECT_EQ(attributes_of_new_content(KEPT), KEPT | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(attributes_of_new_content(KEPT | FILE_ATTRIBUTE_ARCHIVE), KEPT | FILE_ATTRIBUTE_ARCHIVE);
    // Read-only would refuse the next run; a temporary file's mark is not
    // the output's.
    EXPECT_EQ(attributes_of_new_content(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_TEMPORARY),
              DWORD{FILE_ATTRIBUTE_ARCHIVE});
}

}  // namespace
