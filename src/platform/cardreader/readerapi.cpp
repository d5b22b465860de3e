/*
 * The argument checks every driver shares, each a plain yes or no, with the status left to the
 * caller. keyArgument runs the sector check first, so a wrong mode or sector gives nothing before
 * the key is parsed.
 */
#include "platform/cardreader/readerapi.h"

#include "platform/cardreader/cardimage.h"

namespace hy {

bool Sle4442Api::memoryRangeValid(int address, int length) { return address >= 0 && length > 0 && address + length <= CardImage::kSleMemorySize; }

bool MifareApi::sectorArgumentsValid(int mode, int sector) { return mode == 0 && sector >= 0 && sector < CardImage::kMifareSectors; }

std::optional<QByteArray> MifareApi::keyArgument(int mode, int sector, const QString &key)
{
    if (!sectorArgumentsValid(mode, sector))
        return std::nullopt;
    return packedHexBytes(key, 6);
}

bool MifareApi::blockWriteValid(int block, const QByteArray &data)
{
    // Block 0 and data of any size but one block fail at once; only a trailer then has its access
    // bytes checked.
    if (block == 0 || data.size() != CardImage::kBlockSize)
        return false;
    return !CardImage::isTrailer(block) || mifareAccessBytesValid(data);
}

} // namespace hy
