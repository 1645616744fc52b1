#pragma once
// The payment modes of a user: ids (1 to 32001) with names in the user's order, kept in one
// per-user row of tt (fSec 8, fSub 17, fR1 the user's record id) whose fEtx holds, encrypted
// bound to the row:
//
//   user's record id (4 bytes, little-endian)  17  id (2 bytes) FF name [FF id FF name ...]
//
// A transaction names its mode by id (payload field 7); 0 is "not specified" and -1, in filters
// only, every mode. Database errors pass as DaoError.
#include "budget/records/BudgetTypes.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

inline constexpr int MaxPaymentModeId = 32001;
inline constexpr int MaxItemsMessage = 381; // "Maximum number of items reached."
// GetPaymentModes: the default row was written but cannot be found.
inline constexpr int PaymentModesRowMissing = -1;

struct PaymentMode {
    std::int16_t Id = 0;
    QString Name;
    friend bool operator==(const PaymentMode&, const PaymentMode&) = default;
};
using PaymentModeList = std::vector<PaymentMode>;

// Ids 1 to 9 named by messages 372 to 380 ("Cash" ... "Bankomat").
PaymentModeList DefaultPaymentModes();

// The row's plain text, and back. A name character of code 255 is stored as "y"; an id whose
// low byte is 255 (never handed out here) is read back whole. Decoding gives nothing when the
// text is shorter than 5 bytes, holds another user's id, has another section byte or no mode.
ByteString EncodePaymentModes(std::int32_t userId, const PaymentModeList& modes);
std::optional<PaymentModeList> DecodePaymentModes(std::int32_t userId, std::string_view text);

// Fills the list from the user's row, writing the default row first when the user has none.
// Returns the number of modes; 0 when the row is unusable (the list is left as it was);
// PaymentModesRowMissing when the default row could not be found after writing it.
int GetPaymentModes(Database& db, const BudgetUser& user, PaymentModeList& modes);
// Writes the list into the user's row (adding it when missing), with fresh column noise.
// 0, or -34 (NoValidKeyMessage) with nothing written when nothing can be encrypted.
int SavePaymentModes(Database& db, const BudgetUser& user, const PaymentModeList& modes);
// Replaces the user's payment-mode rows by the default list, in one transaction on a connection
// of its own to the file at dbPath. 0, or -34 with nothing changed.
int CreateDefaultPaymentModes(const QString& dbPath, std::int32_t userId);

// The entries of a payment list, (text, id): with extras first "< All >" (-1) and "<N.S.>" (0),
// then the modes in list order.
std::vector<std::pair<QString, int>> PaymentComboEntries(const PaymentModeList& modes,
                                                         bool withExtras);

// The id a new mode gets: the highest id plus 1, skipping ids whose low byte is 255 (the list's
// separator); nothing when the highest id is above 32000.
std::optional<std::int16_t> NextPaymentModeId(const PaymentModeList& modes);

// The payment-mode editor's list. Changes stay here until Apply, which the dialog runs on OK;
// the dialog's Esc drops the editor and nothing has changed.
class PaymentModeEditor {
public:
    explicit PaymentModeEditor(PaymentModeList modes);

    const PaymentModeList& Modes() const { return modes_; }
    // Appends a mode and returns its id; 0 for an empty name (nothing added), -381 when no id
    // is left.
    int Add(const QString& name);
    // False, with nothing changed, for an index outside the list or an empty name.
    bool Rename(std::size_t index, const QString& name);
    // Exchanges the mode with the one above (down false) or below; its new index, or nothing
    // when it is already first or last.
    std::optional<std::size_t> Move(std::size_t index, bool down);
    // Removes the mode; its id is remembered for Apply. False for an index outside the list.
    bool Remove(std::size_t index);

    // The id of the mode created last, 0 when none was.
    int NewCategoryId() const { return newId_; }
    const std::vector<std::int16_t>& DeletedIds() const { return deleted_; }

    // In one transaction, all or nothing: every transaction of the user (any budget) that
    // carries a removed mode gets mode 0, and the list is saved. 0, or -34 with nothing changed
    // when nothing can be encrypted.
    int Apply(Database& db, const BudgetUser& user) const;

private:
    PaymentModeList modes_;
    std::vector<std::int16_t> deleted_;
    int newId_ = 0;
};

// The rewrite of Apply on its own: sets mode 0 in every transaction of the user that carries one
// of the ids; runs inside the caller's transaction when there is one. Returns the number of rows
// rewritten, or -34 when nothing can be encrypted.
int ClearPaymentModes(Database& db, const BudgetUser& user, const std::vector<std::int16_t>& ids);

} // namespace kv
