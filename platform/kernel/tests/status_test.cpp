/*
 * Checks NT_SUCCESS, NT_WARNING and NT_ERROR against fixed statuses, labelling each case in
 * failure output with QyxStatusName's result.
 */
#include <gtest/gtest.h>

#include "ntstatus.h"

TEST(NtStatus, SeverityBitsFollowTheDocumentedValues)
{
    struct Case {
        NTSTATUS status;
        bool success, warning, error;
    } cases[] = {
        {STATUS_SUCCESS, true, false, false},
        {STATUS_PENDING, true, false, false},
        {STATUS_TIMEOUT, true, false, false},
        {STATUS_DEVICE_BUSY, false, true, false},
        // A warning is negative as a signed value, so it is not a success.
        {STATUS_BUFFER_OVERFLOW, false, true, false},
        {STATUS_BUFFER_TOO_SMALL, false, false, true},
        {STATUS_INSUFFICIENT_RESOURCES, false, false, true},
        {STATUS_MORE_PROCESSING_REQUIRED, false, false, true},
    };
    // Success covers the whole non-negative range, so STATUS_PENDING and STATUS_TIMEOUT count;
    // STATUS_MORE_PROCESSING_REQUIRED is an error value despite its use as a completion result.
    for (const Case& c : cases) {
        SCOPED_TRACE(QyxStatusName(c.status));
        EXPECT_EQ(NT_SUCCESS(c.status), c.success);
        EXPECT_EQ(NT_WARNING(c.status), c.warning);
        EXPECT_EQ(NT_ERROR(c.status), c.error);
    }
}
