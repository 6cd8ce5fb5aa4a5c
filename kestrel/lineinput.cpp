// Line input: text lines from a file handle through a read-ahead block, and the flattening
// of a text of several lines into one.
#include <kestrel.h>

#include <mutex>

namespace {

constexpr USHORT BLOCK_SIZE = 4096;
constexpr char CARRIAGE_RETURN = 13;
constexpr char LINE_FEED = 10;
constexpr char CTRL_Z = 26;

// The read-ahead of the process. It belongs to the open it was read from, named by the
// handle and the open's serial number, so that the bytes of one file are never handed out
// for another, nor for a later open that got the same handle number.
struct ReadAhead {
    PCH pchBlock = nullptr;   // BLOCK_SIZE bytes from the heap, or null when none is held
    USHORT position = 0;      // next unread byte in the block
    USHORT cbUnread = 0;      // bytes of the block not yet handed out
    USHORT usLastResult = 0;  // code of the last DosRead
    HFILE hf = 0;             // the open the block was read from
    ULONG ulSerial = 0;
    char chPartner = 0;       // the other half of a terminator pair that ended the last block

    void Release()
    {
        Os2HeapFree(pchBlock);
        pchBlock = nullptr;
        cbUnread = 0;
        chPartner = 0;
    }

    // Refills the block from the file and answers the number of bytes read, 0 at the end
    // of the file. A terminator pair split across two blocks is one terminator: its second
    // half is dropped when it opens the new block.
    USHORT Refill(HFILE hfRead)
    {
        USHORT cbRead = 0;
        usLastResult = DosRead(hfRead, pchBlock, BLOCK_SIZE, &cbRead);
        if (usLastResult != NO_ERROR)
            cbRead = 0;
        position = 0;
        cbUnread = cbRead;
        if (cbRead > 0) {
            if (chPartner != 0 && pchBlock[0] == chPartner) {
                position = 1;
                --cbUnread;
            }
            chPartner = 0;
        }
        return cbRead;
    }
};

ReadAhead g_readAhead;
// The system reads one file on one thread; the lock only keeps the state whole should two
// threads ever call at once.
std::mutex g_readAheadLock;

char PartnerOf(char chTerminator)
{
    return chTerminator == CARRIAGE_RETURN ? LINE_FEED : CARRIAGE_RETURN;
}

// Gathers the next line into pchLine, at most cbLine characters, from a held block.
USHORT GatherLine(ReadAhead &ahead, PCH pchLine, USHORT cbLine, HFILE hf)
{
    USHORT cchStored = 0;
    for (;;) {
        if (cchStored == cbLine)
            return FGETS_TOOLONG;
        if (ahead.cbUnread == 0) {
            USHORT cbRead = ahead.Refill(hf);
            if (ahead.usLastResult != NO_ERROR) {
                ahead.Release();
                return FGETS_ERROR;
            }
            if (cbRead == 0) {
                ahead.Release();
                return FGETS_EOF;
            }
            continue;
        }
        char ch = ahead.pchBlock[ahead.position];
        if (ch == CTRL_Z) {
            pchLine[cchStored] = '\0';
            ahead.Release();
            return FGETS_EOF;
        }
        ++ahead.position;
        --ahead.cbUnread;
        if (ch == LINE_FEED || ch == CARRIAGE_RETURN) {
            if (ahead.cbUnread == 0) {
                ahead.chPartner = PartnerOf(ch);
            } else if (ahead.pchBlock[ahead.position] == PartnerOf(ch)) {
                ++ahead.position;
                --ahead.cbUnread;
            }
            pchLine[cchStored] = '\0';
            return FGETS_LINE;
        }
        pchLine[cchStored++] = ch;
    }
}

} // namespace

// OS2FGETS: reads the next line of a file into pchLine through a 4096-byte read-ahead
// block, one DosRead per block. A line ends at CR, LF, CR LF or LF CR; Ctrl-Z ends the
// file. Status 0: the line and a zero byte; 1: cbLine characters without a zero byte, the
// rest follows on the next call; 3: end of file, no line; 4: DosRead failed, its code is
// the answer. The file position is never set: what was read ahead waits in the block.
// A block that cannot be allocated gives status 4 and 8. A CR LF or LF CR pair split
// across two blocks is one terminator, not an extra empty line. The block belongs to the
// open it was read from, so a call for another file, or for a reused handle number, starts
// afresh and never hands out bytes of another file. Null pointers are refused with status
// 4 and 13.
USHORT APIENTRY OS2FGETS(PCH pchLine, USHORT cbLine, HFILE hf, PUSHORT pusStatus)
{
    if (!pusStatus || (!pchLine && cbLine > 0)) {
        if (pusStatus)
            *pusStatus = FGETS_ERROR;
        return ERROR_INVALID_DATA;
    }

    std::lock_guard<std::mutex> lock(g_readAheadLock);
    ReadAhead &ahead = g_readAhead;

    ULONG ulSerial = 0;
    bool fKnown = Os2QueryOpenSerial(hf, &ulSerial) == NO_ERROR;
    if (ahead.pchBlock && (!fKnown || hf != ahead.hf || ulSerial != ahead.ulSerial))
        ahead.Release();

    if (!ahead.pchBlock) {
        ahead.pchBlock = static_cast<PCH>(Os2HeapAlloc(BLOCK_SIZE));
        if (!ahead.pchBlock) {
            *pusStatus = FGETS_ERROR;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        ahead.hf = hf;
        ahead.ulSerial = ulSerial;
        ahead.chPartner = 0;
        ahead.Refill(hf);
    }
    if (ahead.usLastResult != NO_ERROR) {
        ahead.Release();
        *pusStatus = FGETS_ERROR;
        return ahead.usLastResult;
    }

    *pusStatus = GatherLine(ahead, pchLine, cbLine, hf);
    return ahead.usLastResult;
}

// STRIPCRLF: turns a text of several lines into one line in place: carriage returns are
// dropped and each line feed becomes one blank. Answers 0, a value without meaning.
// A null pointer is left alone.
USHORT APIENTRY STRIPCRLF(PSZ psz)
{
    if (!psz)
        return 0;
    PSZ pszTo = psz;
    for (PSZ pszFrom = psz; *pszFrom != '\0'; ++pszFrom) {
        if (*pszFrom == CARRIAGE_RETURN)
            continue;
        *pszTo++ = *pszFrom == LINE_FEED ? ' ' : *pszFrom;
    }
    *pszTo = '\0';
    return 0;
}
