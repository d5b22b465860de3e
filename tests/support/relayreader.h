#pragma once

#include "platform/cardreader/readerapi.h"

namespace hy {

// Readers that pass every call on to another reader unchanged: a test's reader derives from one and overrides
// only the calls it counts or spoils, calling the relay's own for the rest of the work.
#define HY_RELAY_READER_CALL(name, parameters, arguments)                                                                                            \
    int name parameters override { return m_inner.name arguments; }

class RelaySle4442 : public Sle4442Api {
public:
    explicit RelaySle4442(Sle4442Api &inner) : m_inner(inner) {}

    HY_SLE4442_CALLS(HY_RELAY_READER_CALL)

private:
    Sle4442Api &m_inner;
};

class RelayMifare : public MifareApi {
public:
    explicit RelayMifare(MifareApi &inner) : m_inner(inner) {}

    HY_MIFARE_CALLS(HY_RELAY_READER_CALL)

private:
    MifareApi &m_inner;
};

#undef HY_RELAY_READER_CALL

} // namespace hy
