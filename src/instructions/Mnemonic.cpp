/*
 * Turns an opcode byte into its assembly name by scanning a constant table in which a row covers
 * one opcode or a power-of-two run of them. The function finds the row whose run holds the opcode,
 * then uses the distance from the start of that run as the flag bits to print between brackets. It
 * reads nothing but its argument and the table, so calls may come in any order.
 */
#include "instructions/Mnemonic.h"

#include <cstddef>

namespace {

struct MnemonicRow {
    // Lowest opcode of the run; the row covers 1 << bits opcodes from here. Runs must not overlap,
    // because the lookup stops at the first row that fits.
    std::uint8_t first;
    // The number of variant bits below the name's first opcode; 0 for none.
    std::uint8_t bits;
    const char* name;
};

// The names whose variants are told apart by a name of their own (SRP0,
// DELTAP2, FLIPOFF) each have a row; the bracketed bits belong to the
// families the assembly writes under one name. The pushes count their
// values in their low bits, and the assembly leaves those out.
constexpr MnemonicRow rows[] = {
    {0x00, 1, "SVTCA"},    {0x02, 1, "SPVTCA"},   {0x04, 1, "SFVTCA"},    {0x06, 1, "SPVTL"},
    {0x08, 1, "SFVTL"},    {0x0A, 0, "SPVFS"},    {0x0B, 0, "SFVFS"},     {0x0C, 0, "GPV"},
    {0x0D, 0, "GFV"},      {0x0E, 0, "SFVTPV"},   {0x0F, 0, "ISECT"},     {0x10, 0, "SRP0"},
    {0x11, 0, "SRP1"},     {0x12, 0, "SRP2"},     {0x13, 0, "SZP0"},      {0x14, 0, "SZP1"},
    {0x15, 0, "SZP2"},     {0x16, 0, "SZPS"},     {0x17, 0, "SLOOP"},     {0x18, 0, "RTG"},
    {0x19, 0, "RTHG"},     {0x1A, 0, "SMD"},      {0x1B, 0, "ELSE"},      {0x1C, 0, "JMPR"},
    {0x1D, 0, "SCVTCI"},   {0x1E, 0, "SSWCI"},    {0x1F, 0, "SSW"},       {0x20, 0, "DUP"},
    {0x21, 0, "POP"},      {0x22, 0, "CLEAR"},    {0x23, 0, "SWAP"},      {0x24, 0, "DEPTH"},
    {0x25, 0, "CINDEX"},   {0x26, 0, "MINDEX"},   {0x27, 0, "ALIGNPTS"},  {0x29, 0, "UTP"},
    {0x2A, 0, "LOOPCALL"}, {0x2B, 0, "CALL"},     {0x2C, 0, "FDEF"},      {0x2D, 0, "ENDF"},
    {0x2E, 1, "MDAP"},     {0x30, 1, "IUP"},      {0x32, 1, "SHP"},       {0x34, 1, "SHC"},
    {0x36, 1, "SHZ"},      {0x38, 0, "SHPIX"},    {0x39, 0, "IP"},        {0x3A, 1, "MSIRP"},
    {0x3C, 0, "ALIGNRP"},  {0x3D, 0, "RTDG"},     {0x3E, 1, "MIAP"},      {0x40, 0, "NPUSHB"},
    {0x41, 0, "NPUSHW"},   {0x42, 0, "WS"},       {0x43, 0, "RS"},        {0x44, 0, "WCVTP"},
    {0x45, 0, "RCVT"},     {0x46, 1, "GC"},       {0x48, 0, "SCFS"},      {0x49, 1, "MD"},
    {0x4B, 0, "MPPEM"},    {0x4C, 0, "MPS"},      {0x4D, 0, "FLIPON"},    {0x4E, 0, "FLIPOFF"},
    {0x4F, 0, "DEBUG"},    {0x50, 0, "LT"},       {0x51, 0, "LTEQ"},      {0x52, 0, "GT"},
    {0x53, 0, "GTEQ"},     {0x54, 0, "EQ"},       {0x55, 0, "NEQ"},       {0x56, 0, "ODD"},
    {0x57, 0, "EVEN"},     {0x58, 0, "IF"},       {0x59, 0, "EIF"},       {0x5A, 0, "AND"},
    {0x5B, 0, "OR"},       {0x5C, 0, "NOT"},      {0x5D, 0, "DELTAP1"},   {0x5E, 0, "SDB"},
    {0x5F, 0, "SDS"},      {0x60, 0, "ADD"},      {0x61, 0, "SUB"},       {0x62, 0, "DIV"},
    {0x63, 0, "MUL"},      {0x64, 0, "ABS"},      {0x65, 0, "NEG"},       {0x66, 0, "FLOOR"},
    {0x67, 0, "CEILING"},  {0x68, 2, "ROUND"},    {0x6C, 2, "NROUND"},    {0x70, 0, "WCVTF"},
    {0x71, 0, "DELTAP2"},  {0x72, 0, "DELTAP3"},  {0x73, 0, "DELTAC1"},   {0x74, 0, "DELTAC2"},
    {0x75, 0, "DELTAC3"},  {0x76, 0, "SROUND"},   {0x77, 0, "S45ROUND"},  {0x78, 0, "JROT"},
    {0x79, 0, "JROF"},     {0x7A, 0, "ROFF"},     {0x7C, 0, "RUTG"},      {0x7D, 0, "RDTG"},
    {0x7E, 0, "SANGW"},    {0x7F, 0, "AA"},       {0x80, 0, "FLIPPT"},    {0x81, 0, "FLIPRGON"},
    {0x82, 0, "FLIPRGOFF"}, {0x85, 0, "SCANCTRL"}, {0x86, 1, "SDPVTL"},   {0x88, 0, "GETINFO"},
    {0x89, 0, "IDEF"},     {0x8A, 0, "ROLL"},     {0x8B, 0, "MAX"},       {0x8C, 0, "MIN"},
    {0x8D, 0, "SCANTYPE"}, {0x8E, 0, "INSTCTRL"}, {0x91, 0, "GETVARIATION"}, {0x92, 0, "GETDATA"},
    {0xB0, 3, "PUSHB"},    {0xB8, 3, "PUSHW"},    {0xC0, 5, "MDRP"},      {0xE0, 5, "MIRP"},
};

// Only these two push rows have variant bits to hide. NPUSHB and NPUSHW have bits 0 and get empty
// brackets without this test.
bool isPush(const MnemonicRow& row) { return row.first == 0xB0 || row.first == 0xB8; }

}  // namespace

util::String mnemonic(std::uint8_t opcode) {
    for (const MnemonicRow& row : rows) {
        // Unsigned arithmetic wider than a byte lets the last run end at 0xE0 + 32 = 256 without
        // wrapping, so 0xFF still matches MIRP.
        const unsigned span = 1u << row.bits;
        if (opcode < row.first || opcode >= row.first + span) continue;
        util::String text(row.name);
        if (row.bits == 0 || isPush(row)) return text + "[ ]";
        // Subtracting, rather than masking the low bits, matters where a run starts at an odd
        // opcode: MD covers 0x49 and 0x4A, which give variants 0 and 1.
        const unsigned variant = opcode - row.first;
        text += "[";
        // Highest bit first, with leading zeros kept, so a family always shows the same number of
        // digits: 0xED is 0xE0 + 13 and gives MIRP[01101].
        for (int bit = row.bits - 1; bit >= 0; --bit) text += ((variant >> bit) & 1u) ? "1" : "0";
        return text + "]";
    }
    // Reached for opcodes in the gaps between runs, such as 0x28, which gives INSTR40[ ].
    return "INSTR" + util::String::fromUnsigned(opcode) + "[ ]";
}
