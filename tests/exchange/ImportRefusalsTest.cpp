/*
 * Checks how the records an import leaves out are explained to the user. Overlong texts are first
 * turned into captions, separately for contacts, appointments, memos and tasks; TooLongReason
 * joins such captions into a phrase; ImportRefusals collects a name and a reason for each record
 * and lists them under the count of imported ones. The tests take these steps one at a time, with
 * texts of 65000 characters, which fit, and 65001, which do not.
 */
#include "exchange/ImportRefusals.h"

#include "calendar/records/AppointmentRecord.h"
#include "notes/records/MemoRecord.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// One character over the 65000 that a payload field holds, so the shortest text that must be
// refused.
const QString kTooLong(65001, QLatin1Char('x'));

// Each text field of a contact named as the user knows it; the free fields by the labels given,
// an unnamed one as the editor calls it.
TEST(ImportRefusals, ContactFieldsAreNamedByTheirCaptions)
{
    // Slot 0 alone gets a label: User1 takes the name "Shoe size" from it, while User5, whose
    // label is empty, falls back to "Custom 5".
    std::array<QString, UserFieldCount> labels;
    labels[0] = QStringLiteral("Shoe size");
    struct Case {
        int field;
        const char* caption;
    };
    const Case cases[] = {
        {ContactField::FirstName, "First name"},
        {ContactField::LastName, "Last name"},
        {ContactField::CompanyName, "Company name"},
        {ContactField::BusinessAddressPostalCode, "Business address postal code"},
        {ContactField::CustomerID, "Customer ID"},
        {ContactField::OrganizationalIDNumber, "Organizational ID number"},
        {ContactField::GovernmentIDNumber, "Gov. ID"},
        {ContactField::Spouse, "Spouse"},
        {ContactField::User1, "Shoe size"},
        {ContactField::User5, "Custom 5"},
        {ContactField::MobileTelephoneNumber, "Mobile"},
        {ContactField::Email1Address, "E-Mail"},
        {ContactField::CompanyMainTelephoneNumber, "Company main"},
        {ContactField::Notes, "Note"},
    };
    for (const Case& c : cases) {
        ContactValues values;
        values[static_cast<std::size_t>(c.field)] = kTooLong;
        // What a payload field holds whole is not named.
        values[ContactField::Title] = QString(65000, QLatin1Char('t'));
        EXPECT_EQ(TooLongContactFields(values, labels), QStringList{QLatin1String(c.caption)})
            << c.caption;
    }
}

TEST(ImportRefusals, SectionTextsAreNamedByTheirEditorsCaptions)
{
    AppointmentRecord appointment;
    appointment.Subject = kTooLong;
    appointment.Notes = kTooLong;
    EXPECT_EQ(TooLongAppointmentTexts(appointment),
              (QStringList{QStringLiteral("Subject"), QStringLiteral("Notes")}));
    // At exactly 65000 characters the subject drops out of the list, while the notes from the step
    // before are still too long. Location is assigned after Notes but listed ahead of it, so the
    // order is not that of the assignments.
    appointment.Subject = QString(65000, QLatin1Char('s'));
    appointment.Location = kTooLong;
    EXPECT_EQ(TooLongAppointmentTexts(appointment),
              (QStringList{QStringLiteral("Location"), QStringLiteral("Notes")}));

    MemoRecord memo;
    memo.Memo = kTooLong;
    EXPECT_EQ(TooLongMemoTexts(memo), QStringList{QStringLiteral("Body")});
    EXPECT_EQ(TooLongTaskTexts(kTooLong, QString()), QStringList{QStringLiteral("Description")});
    EXPECT_EQ(TooLongTaskTexts(QStringLiteral("Call"), kTooLong),
              QStringList{QStringLiteral("Notes")});
    EXPECT_TRUE(TooLongTaskTexts(QString(65000, QLatin1Char('d')), QString()).isEmpty());
}

TEST(ImportRefusals, ReasonsNameTheFieldsAndTheLimit)
{
    // Three captions are written out in full; of five, the first three are named and the rest
    // counted as "2 more". The verb follows the number of fields: "is" for one, "are" for several.
    const std::pair<QStringList, const char*> cases[] = {
        {{"Note"}, "the field \u201CNote\u201D is longer than 65000 characters"},
        {{"Note", "Pet"},
         "the fields \u201CNote\u201D and \u201CPet\u201D are longer than 65000 characters"},
        {{"Pet", "Car", "Gift"},
         "the fields \u201CPet\u201D, \u201CCar\u201D and \u201CGift\u201D are longer than 65000 "
         "characters"},
        {{"Pet", "Car", "Gift", "Hat", "Job"},
         "the fields \u201CPet\u201D, \u201CCar\u201D, \u201CGift\u201D and 2 more are longer "
         "than 65000 characters"},
    };
    for (const auto& [fields, reason] : cases)
        EXPECT_EQ(TooLongReason(fields), QString::fromUtf8(reason)) << reason;
}

// A name is shown on one line and by its beginning, never cut inside a character; a record
// without a name is named by its place alone; without refusals the import's own message stands.
TEST(ImportRefusals, NamesStayOnOneLineAndShort)
{
    ImportRefusals none;
    EXPECT_EQ(none.EndText(QStringLiteral("Done."), 3), QStringLiteral("Done."));

    const QString clef = QString::fromUtf8("\U0001D11E"); // two UTF-16 units
    ImportRefusals refusals;
    // Each control character becomes one space: the line break \r\n leaves two of them, the tab
    // one.
    refusals.Add(QStringLiteral("Record 1"),
                 {QStringLiteral("Two\r\nlines\tand a tab"), QStringLiteral("why")});
    // The 38 letters and the clef fill 40 units and more text follows, so the name must be cut.
    // With one unit taken by the ellipsis, 39 would end on the first half of the clef; the clef is
    // dropped whole and 38 letters stay.
    refusals.Add(QStringLiteral("Record 2"),
                 {QString(38, QLatin1Char('a')) + clef + kTooLong, QStringLiteral("why")});
    // Exactly 40 units still fit, so no ellipsis is added.
    refusals.Add(QStringLiteral("Record 3"),
                 {QString(40, QLatin1Char('b')), QStringLiteral("why")});
    refusals.Add(QStringLiteral("Item 4"), {QString(), QStringLiteral("why")});
    EXPECT_EQ(refusals.Count(), 4);
    EXPECT_EQ(refusals.EndText(QStringLiteral("Done."), 1),
              QStringLiteral("1 records imported.\n\n4 records not imported:\n"
                             "Record 1, \u201CTwo  lines and a tab\u201D: why.\n"
                             "Record 2, \u201C") +
                  QString(38, QLatin1Char('a')) +
                  QStringLiteral("\u2026\u201D: why.\n"
                                 "Record 3, \u201C") +
                  QString(40, QLatin1Char('b')) +
                  QStringLiteral("\u201D: why.\n"
                                 "Item 4: why."));
}

} // namespace
