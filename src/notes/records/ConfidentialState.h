#pragma once
// Program-wide state of the confidential records: the kind the confidential window shows.
namespace kv {

struct ConfidentialStateValues {
    // The kind (1 to 16) shown in the confidential window; 0 while none is chosen. A record
    // added while it is shown gets this kind.
    int CurrentConfidentialKind = 0;
};

ConfidentialStateValues& ConfidentialState();

} // namespace kv
