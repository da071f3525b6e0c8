// Ids of the reserved words the SQL statements test, as the lexer's keyword
// table numbers them. A word is tested by its id, never by its text.
#pragma once

#include <cstdint>

namespace qbx {

// The numbers have gaps (3 is followed by 5, 10 by 20), so a word added here takes its id from the
// lexer's keyword table and not the next free number. Two words with one id could not be told
// apart.
inline constexpr std::uint16_t kKeywordAction = 1;
inline constexpr std::uint16_t kKeywordAdd = 2;
inline constexpr std::uint16_t kKeywordAll = 3;
// ALTER does not choose a statement by itself; the word after it has to be TABLE.
inline constexpr std::uint16_t kKeywordAlter = 5;
inline constexpr std::uint16_t kKeywordAs = 9;
inline constexpr std::uint16_t kKeywordAsc = 10;
inline constexpr std::uint16_t kKeywordBy = 20;
inline constexpr std::uint16_t kKeywordCascade = 21;
inline constexpr std::uint16_t kKeywordCase = 23;
inline constexpr std::uint16_t kKeywordColumn = 35;
inline constexpr std::uint16_t kKeywordCommit = 36;
inline constexpr std::uint16_t kKeywordConstraint = 39;
inline constexpr std::uint16_t kKeywordCorresponding = 43;
inline constexpr std::uint16_t kKeywordCreate = 45;
inline constexpr std::uint16_t kKeywordCross = 46;
inline constexpr std::uint16_t kKeywordDefault = 59;
inline constexpr std::uint16_t kKeywordDelete = 62;
inline constexpr std::uint16_t kKeywordDesc = 63;
inline constexpr std::uint16_t kKeywordDistinct = 68;
inline constexpr std::uint16_t kKeywordDrop = 71;
inline constexpr std::uint16_t kKeywordExcept = 76;
inline constexpr std::uint16_t kKeywordExists = 80;
inline constexpr std::uint16_t kKeywordForeign = 88;
inline constexpr std::uint16_t kKeywordFrom = 90;
inline constexpr std::uint16_t kKeywordFull = 91;
inline constexpr std::uint16_t kKeywordGroup = 97;
inline constexpr std::uint16_t kKeywordHaving = 99;
inline constexpr std::uint16_t kKeywordIf = 102;
inline constexpr std::uint16_t kKeywordInner = 107;
inline constexpr std::uint16_t kKeywordInsert = 110;
inline constexpr std::uint16_t kKeywordIntersect = 113;
inline constexpr std::uint16_t kKeywordInto = 115;
inline constexpr std::uint16_t kKeywordJoin = 119;
inline constexpr std::uint16_t kKeywordKey = 120;
inline constexpr std::uint16_t kKeywordLeft = 124;
inline constexpr std::uint16_t kKeywordMatch = 129;
// A statement that finds this word before its table name reports it through MemoryTable of
// TQBXSQLCommand.
inline constexpr std::uint16_t kKeywordMemory = 131;
inline constexpr std::uint16_t kKeywordMinus = 134;
inline constexpr std::uint16_t kKeywordNatural = 140;
inline constexpr std::uint16_t kKeywordNo = 143;
// A word with its own id, so a test for kKeywordNo does not match it.
inline constexpr std::uint16_t kKeywordNoFlush = 144;
inline constexpr std::uint16_t kKeywordNot = 145;
inline constexpr std::uint16_t kKeywordNull = 146;
inline constexpr std::uint16_t kKeywordOn = 151;
inline constexpr std::uint16_t kKeywordOrder = 156;
inline constexpr std::uint16_t kKeywordOuter = 157;
inline constexpr std::uint16_t kKeywordPartial = 161;
inline constexpr std::uint16_t kKeywordPrimary = 166;
inline constexpr std::uint16_t kKeywordReferences = 173;
inline constexpr std::uint16_t kKeywordRestrict = 175;
inline constexpr std::uint16_t kKeywordRight = 177;
inline constexpr std::uint16_t kKeywordRollback = 178;
// Opens a query expression, as a left parenthesis does, so a test for this id alone misses a query
// that starts with "(".
inline constexpr std::uint16_t kKeywordSelect = 184;
inline constexpr std::uint16_t kKeywordSet = 187;
inline constexpr std::uint16_t kKeywordStart = 196;
inline constexpr std::uint16_t kKeywordTable = 200;
inline constexpr std::uint16_t kKeywordTo = 207;
inline constexpr std::uint16_t kKeywordTop = 208;
inline constexpr std::uint16_t kKeywordTransaction = 210;
inline constexpr std::uint16_t kKeywordUnion = 215;
// After CREATE this chooses the same statement as INDEX, so the statement's parse may start at
// either word.
inline constexpr std::uint16_t kKeywordUnique = 216;
inline constexpr std::uint16_t kKeywordUpdate = 218;
inline constexpr std::uint16_t kKeywordUsing = 222;
inline constexpr std::uint16_t kKeywordValues = 224;
inline constexpr std::uint16_t kKeywordWhere = 230;
// Up to WHERE the ids rise in alphabetical order; from here on they still rise but the words are
// no longer sorted. Neither a search by text nor a range of ids can rely on that order.
inline constexpr std::uint16_t kKeywordPassword = 236;
inline constexpr std::uint16_t kKeywordBlobBlockSize = 237;
inline constexpr std::uint16_t kKeywordBlobCompressionMode = 238;
inline constexpr std::uint16_t kKeywordBlobCompressionAlgorithm = 239;
inline constexpr std::uint16_t kKeywordModify = 241;
// Stands after CREATE or DROP and chooses the index statement there, where TABLE would choose the
// table statement.
inline constexpr std::uint16_t kKeywordIndex = 243;
inline constexpr std::uint16_t kKeywordNoCase = 244;
// From this word on the ids need more than eight bits: 256 stored in one byte would become 0.
// Variables and fields that hold an id have to stay 16 bits wide.
inline constexpr std::uint16_t kKeywordIncrement = 256;
inline constexpr std::uint16_t kKeywordMaxValue = 258;
inline constexpr std::uint16_t kKeywordMinValue = 259;
inline constexpr std::uint16_t kKeywordCycled = 260;
// The three negative forms are words with ids of their own (261 to 263), not kKeywordNo followed
// by the positive word, so a parser tests one token for each.
inline constexpr std::uint16_t kKeywordNoMaxValue = 261;
inline constexpr std::uint16_t kKeywordNoMinValue = 262;
inline constexpr std::uint16_t kKeywordNoCycled = 263;
inline constexpr std::uint16_t kKeywordInitialValue = 264;
// RENAME accepts TABLE as an optional second word; without it the second word already belongs to
// the statement.
inline constexpr std::uint16_t kKeywordRename = 265;

}  // namespace qbx
