/*
 * Turns a message number into its text. The table is written as number and text pairs, checked by
 * the compiler, and then spread into an array in which the number itself is the position.
 * GetMessageText reads only that array, so no search takes place at run time and nothing has to be
 * set up before the first call. The same words may stand under several numbers, as "Home" does
 * under 56 and 226, so a text does not identify its message. Texts come back exactly as held,
 * including the leading blank of 111 and the CR LF line breaks in 158, 160 and 386.
 */
#include "texts/MessageTable.h"

#include <array>

namespace kv {

namespace {

// One line of the table as it is maintained by hand. Entries are read only while the compiler
// checks the table and builds the index; lookups do not touch them.
struct MessageEntry {
    // The number callers pass to GetMessageText. It becomes an array position, so renumbering an
    // entry changes what existing calls show, and nothing here would notice as long as the order
    // stays ascending.
    int id;
    // Points to a string literal, which lives as long as the program, so nobody has to free it.
    // The text ends at its first zero character, because only the pointer and no length is kept.
    const char* text;
};

// Ascending by number; the gaps are numbers without a text. 257 is an entry whose text is empty.
constexpr MessageEntry kMessageTable[] = {
    {7, "Confirm deletion of the appointment"},
    {8, "Palm Datebook imported successfully."},
    {9, "File import aborted!"},
    {10, "At least one weekday has to be selected!"},
    {11, "ID conflict! Treat as new appointment?"},
    {12, "Must be valid number"},
    {13, "Out of range (1-255)"},
    {14, "Confirm deletion of"},
    {15, "Either LAST NAME, FIRST NAME or COMPANY have to be specified. Alternatively DELETE "
         "record or leave unchanged (ESC)!"},
    {16, "Update impossible"},
    {17, "Palm Address File imported successfully."},
    {18, "Select item"},
    {19, "Confirm deletion of category. All items will be transferred to the UNFILED category."},
    {20, "Discard changes?"},
    {21, "No valid amount"},
    {22, "Amount = 0! Accept?"},
    {23, "Task already completed. Due Date cannot be changed."},
    {24, "Date in the past!"},
    {25, "Confirm deletion of Item:"},
    {26, "Store record?"},
    {27, "Confirm deletion of memo:"},
    {28, "Palm Memopads imported successfully."},
    {29, "Confirm deletion of task:"},
    {30, "Palm Todo List imported successfully."},
    {31, "No record found"},
    {32, "Conversion error (binary to string)!"},
    {33, "Irregular Binary String"},
    {34, "No Valid Key"},
    {40, "Passphrase too short (minimum 8 char)!"},
    {42, "Confirm passphrase:"},
    {44, "Keystring error! Contact the software provider. The program will be closed"},
    {46, "DB not usable (Error 103): no keystring."},
    {49, "Please insert a date in this field."},
    {51, "File format not recognized."},
    {52, "No free category ID number!"},
    {53, "Address"},
    {56, "Home"},
    {58, "Work"},
    {59, "Other"},
    {66, "Unfiled"},
    {68, "Note"},
    {75, "Gov. ID"},
    {76, "Spouse"},
    {77, "Children"},
    {78, "Birthday"},
    {79, "Confirm deletion of record:"},
    {80, "Confirm deletion of ALL records!"},
    {81, "Are you sure?"},
    {82, "Confirm deletion of all completed tasks"},
    {83, "Fatal Error #"},
    {84, "Error!"},
    {85, "Password not correct!"},
    {87, "All Files"},
    {88, "Open"},
    {89, "Enter name of new database"},
    {94, "The database has been modified by a more recent software version of Kelvane. Access "
         "denied. Please, download the update from https://www.velmora.example/kelvane."},
    {96, "Crucial system data missing. Database (.KVN file) cannot be opened, nor automatically "
         "repaired. Exiting program."},
    {97, "Opening database unsuccessful."},
    {99, "New Passphrase (minimum 8 characters):"},
    {100, "Select item!"},
    {101, "Error 101: Invalid item! Cannot be changed."},
    {102, "Confirm deletion of ALL records in this CATEGORY!"},
    {103, "Error encountered during import procedure."},
    {104, "records imported."},
    {111, " items found"},
    {112, "Contacts"},
    {113, "Calendar"},
    {114, "Diary"},
    {115, "Memos"},
    {116, "Tasks"},
    {117, "Confidential"},
    {118, "Budget 1"},
    {119, "Budget 2"},
    {120, "Budget 3"},
    {121, "Budget"},
    {122, "Due"},
    {123, "Completed"},
    {124, "Passphrase left unchanged."},
    {125, "PIN not correct!"},
    {126, "Enter PIN:"},
    {128, "Outlook not installed."},
    {129, "Wrong file version."},
    {130, "File already compressed."},
    {131, "File not compressed or compression format not recognized."},
    {132, "Choose a Backup Folder"},
    {133, "Zero length file."},
    {134, "File not found (incorrect path)."},
    {135, "Program already running on this machine."},
    {136, "Compressed backup file created:"},
    {137, "Backup failed."},
    {138, "Original .kvn file in destination folder will be saved as .kvb file and replaced with "
          "restored file from backup-folder. Accept changes?"},
    {139, "Confirm cancelling file restoring procedure."},
    {140, "Access to the restored database requires entering passphrase again."},
    {141, "Open restored file?"},
    {143, "Private records are hidden."},
    {144, "Select a folder:"},
    {145, "Confirm deletion of file?"},
    {147, "Choose folder to restore file to:"},
    {149, "Lower range limit for dates is"},
    {150, "Upper range limit for dates is"},
    {151, "No date fullfilling criteria available after start date this month. The start date will "
          "be anticipated or moved to next month. Starting with next month?"},
    {152, "All appointments until"},
    {153, "will be deleted from the main database (.KVN file)."},
    {154, "Unknown error while creating new Archive file."},
    {155, "Import error"},
    {156, "Outlook contacts imported successfully!"},
    {158, "Weak passphrase:\r\n"
          "Passphrase should be mixed case, with at least one digit or punctuation character. "
          "Accept anyway?"},
    {159, "Enter Passphrase"},
    {160, "Kelvane creates an empty database to store all encrypted data. The file gets the "
          "extension \".kvn\".\r\n"
          "\r\n"
          "-  By clicking YES, you accept the default path:\r\n"
          "       \"My Documents\\Kelvane\\mydata.kvn\"\r\n"
          "\r\n"
          "-  By clicking NO, you will be asked to specify a custom path and filename."},
    {161, "Select a file!"},
    {162, "The deleted events will be archived in the archive file (.KVA file)."},
    {163, "Confirm deletion of all events before and including"},
    {164, "No correct email address!"},
    {165, "No phone number entered!"},
    {166, "Database repaired and compacted!"},
    {169, "records found. Start importing?"},
    {170, "File contains no records."},
    {190, "Program has timed out. Private data have been hidden."},
    {204, "System Information Is Unavailable At This Time"},
    {206, "Error #"},
    {213, "Search string must contain a minimum of 2 characters!"},
    {220, "The file is a Palm file version 2: the file has to be converted before it can be "
          "imported. Check Help: \"Import Palm Desktop Files\"."},
    {221, "File truncated."},
    {222, "Unrecognized file format."},
    {223, "?????"},
    {224, "Work"},
    {225, "Work 2"},
    {226, "Home"},
    {227, "Home 2"},
    {228, "Other"},
    {229, "Mobile"},
    {230, "Mobile 2"},
    {231, "Fax (work)"},
    {232, "Fax (home)"},
    {233, "Fax (other)"},
    {234, "E-Mail"},
    {235, "E-Mail 2"},
    {236, "E-Mail 3"},
    {237, "Website"},
    {238, "Business Homepage"},
    {239, "Personal Homepage"},
    {240, "Chat"},
    {241, "Chat 2"},
    {242, "Pager"},
    {243, "Main"},
    {244, "Company main"},
    {245, "reserveCom0"},
    {246, "reserveCom1"},
    {247, "reserveCom2"},
    {248, "Confirm deletion of ALL events!"},
    {249, "Data can NOT be recovered!"},
    {250, "Procedure Allowed Only to Administrator"},
    {256, "Personal Information Manager (PIM) software storing information based on record-wise "
          "encryption (RWE) in a database (KVN-file). Every single record is encrypted separately "
          "using >65k different passwords and highest security encryption algorithms (128-256 bit "
          "AES and Blowfish). No plain (decrypted) information will ever be stored on hard disk."},
    {257, ""},
    {258, "About"},
    {259, "Version"},
    {260, "Database"},
    {261, "Folder"},
    {262, "Category"},
    {263, "Last modified"},
    {264, "Date created"},
    {265, "W"},
    {266, "YEAR"},
    {267, "Q"},
    {269, "WEEK"},
    {270, "TOTAL"},
    {271, "DAY"},
    {272, "Show Private"},
    {273, "Hide Private"},
    {274, "Restore"},
    {275, "Restore To Folder"},
    {276, "OK"},
    {277, "Backup"},
    {278, "Backup To Folder"},
    {279, "day"},
    {281, "month(s)"},
    {282, "every"},
    {284, "first"},
    {285, "second"},
    {286, "third"},
    {287, "fourth"},
    {288, "last"},
    {289, "Task"},
    {290, "Due Date"},
    {291, "Prty"},
    {292, "Priv"},
    {293, "Note"},
    {294, "Category"},
    {295, "Exec Date"},
    {297, "Task description missing!"},
    {298, "Product Name"},
    {299, "Description"},
    {300, "Password"},
    {301, "Name"},
    {302, "Customer Number"},
    {303, "Phone Company"},
    {304, "Police Number"},
    {305, "URL"},
    {306, "User ID"},
    {307, "Login"},
    {308, "POP/SMTP Server"},
    {309, "Email Address"},
    {310, "Bank"},
    {311, "Bank Routing Number"},
    {312, "Account Holder"},
    {313, "Account Number"},
    {314, "Address"},
    {315, "Other Info"},
    {316, "Number"},
    {317, "Exp. Date"},
    {318, "Security Code"},
    {319, "PIN Code"},
    {320, "PIN"},
    {321, "Company"},
    {322, "Contact"},
    {323, "Organization"},
    {324, "Serial Number"},
    {325, "Card Name"},
    {326, "Card Number"},
    {327, "ATM/PIN Code"},
    {328, "Place/Date Issued"},
    {329, "Phone Number"},
    {330, "Licensed To"},
    {331, "Software Key"},
    {332, "PUK"},
    {333, "Member"},
    {334, "Membership Number"},
    {335, "Document"},
    {336, "Owner"},
    {340, "Date"},
    {341, "Item"},
    {342, "Credit"},
    {343, "Debit"},
    {344, "Payment"},
    {345, "Private"},
    {346, "Biz-Partner"},
    {347, "Note"},
    {348, "Category"},
    {349, "-"},
    {350, "CREDIT"},
    {351, "DEBIT"},
    {352, "BALANCE"},
    {353, "Public"},
    {354, "Contact Info"},
    {355, "New category"},
    {356, "Rename category"},
    {357, "Phone number"},
    {358, "(no leading \"+\")"},
    {359, "Dial"},
    {360, "Enter subject:"},
    {361, "Memo"},
    {362, "Missing"},
    {363, "Description missing!"},
    {365, "WARNING: all items of this budget will be definitively erased! Proceed?"},
    {366, "Are you absolutely sure?"},
    {367, "You cannot erase the primary budget!"},
    {368, "Maximum number of budgets = 256!"},
    {369, "You have not entered a subject. Accept anyway?"},
    {370, "Custom"},
    {371, "N.S."},
    {372, "Cash"},
    {373, "Bank Transfer"},
    {374, "CC Visa"},
    {375, "CC Mastercard"},
    {376, "CC Amex"},
    {377, "CC Other"},
    {378, "Check"},
    {379, "Prepaid"},
    {380, "Bankomat"},
    {381, "Maximum number of items reached."},
    {382, "All"},
    {383, "Address"},
    {384, "Save as"},
    {385, "Anniversary"},
    {386, "End Date will be recalculated from given data:\r\n"
          "  1. interval between occurrences\r\n"
          "  2. number of occurrences"},
    {387, "contacts in"},
    {388, "contact in"},
};

// The highest number a lookup accepts, and through it the size of the index. It has to be raised
// together with the table: an entry 389 added without changing this constant stops the build.
constexpr int kLastMessage = 388;

// Checks the whole table in one pass by comparing each number with the one before it. Strict
// ascent also rules out duplicates, which would otherwise let the later entry silently replace the
// earlier one in the index.
constexpr bool NumbersAscendWithinRange()
{
    // Starting at 0 forces the first number to be at least 1, which keeps position 0 of the index
    // free and matches the lower limit in GetMessageText.
    int previous = 0;
    for (const auto& entry : kMessageTable) {
        // With 7 and 8 as the first entries, 7 is compared with 0 and 8 with 7, and both pass; a
        // second 8 would be compared with 8 and fail. The other half of the test keeps each number
        // inside the index.
        if (entry.id <= previous || entry.id > kLastMessage)
            return false;
        previous = entry.id;
    }
    return true;
}
// Guards against an entry lost or added by accident while editing. Whoever adds or removes a
// message on purpose has to change this count as well.
static_assert(std::size(kMessageTable) == 277);
// Evaluated during compilation, so a misplaced number shows up as a build error and costs nothing
// at run time.
static_assert(NumbersAscendWithinRange());

// Indexed by number so that every lookup costs the same.
constexpr auto kMessageIndex = [] {
    // One position more than the highest number, since positions count from 0: 389 in all. The
    // braces set every pointer to null, and with 277 distinct numbers filled in, 112 positions
    // stay null, position 0 among them. Those nulls are how a lookup recognises a number without a
    // text.
    std::array<const char*, kLastMessage + 1> index{};
    for (const auto& entry : kMessageTable)
        index[entry.id] = entry.text;
    return index;
}();

} // namespace

// Gives the text for a number, or an empty string when there is none, so callers need no error
// handling but also cannot count on getting words. For example, 388 gives "contact in", while 35,
// which lies in a gap, and 389, which lies past the end, both give an empty string.
QString GetMessageText(int id)
{
    // Must come before the array access, which checks no bounds itself. Negative numbers are
    // caught here too, so any int may be passed in.
    if (id < 1 || id > kLastMessage)
        return QString();
    const char* text = kMessageIndex[id];
    // The null test separates gaps from real entries. Number 257 has a pointer to an empty text,
    // so it yields an empty QString that is not null, whereas a gap yields a null one; isEmpty
    // treats both alike, isNull does not. Latin-1 turns each byte into one character, which suits
    // the plain ASCII texts above. An accented letter stored as UTF-8 would come out as two wrong
    // characters, unlike in FormTexts.cpp, where the texts are read as UTF-8.
    return text ? QString::fromLatin1(text) : QString();
}

} // namespace kv
