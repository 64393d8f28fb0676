#pragma once
// The ECD layout family as one table: what each layout writes differently.
//
// A closing's layout is the version text the host gives for its start date
// (BuscaVersaoECD). Every layout this engine writes has a row here; a version without
// one (2.00) is refused with a clear message. The engine reads the row's members, never
// the version text; the field lists of each row are those of 9.00 patched where the
// row's members say (layouts.cpp).
#include "sped/layout.h"

#include <QDate>
#include <QList>
#include <QString>

namespace ecd {

// The inputs of a layout's screen besides the ones every layout has: where the header
// of the book (0000, 0007) takes what the user decides.
enum class ScreenInputs {
    Closing,      // the closing row: purpose, hash, type, SCP, special situation (5.00 and newer)
    Screen,       // Request::header: dates, purpose of four items, hash, type, SCP, institution,
                  // decentralisation (3.00, 4.00)
    Institution,  // Request::header: dates, institution and decentralisation only (1.00)
};

// Where 0007 finds the registrations besides the company's own.
enum class RegistrationSources {
    SharedCnpj,       // the companies sharing the CNPJ of a selected branch's company, each pair once (9.00)
    BranchCompanies,  // the companies of the selected branches themselves, pairs as they come (8.00 and older)
};

// HIST of I250.
enum class EntryHistory {
    ReasonAndDocument,  // the extemporaneous reason, then the document when the history asks (9.00)
    Reason,             // the extemporaneous reason only (7.00, 8.00)
    None,               // no text of its own: empty but for an entry without a standard history (6.00 and older)
};

// The party of I051 before COD_CCUS (COD_ENT_REF).
enum class ReferentialEntity {
    None,            // no such field (8.00 and newer)
    FirstCharacter,  // the first character of the referential account's institution (5.00 to 7.00)
    Whole,           // the institution code as it is (1.00 to 4.00)
};

// The shape of J100.
enum class BalanceShape {
    Statement,     // aggregation code, its indicator and parent, openings and finals by D/C (7.00 and newer)
    BalanceSheet,  // code, level, group, description, final then opening amount (6.00 and older)
};

// The shape and selection of J150.
enum class ResultShape {
    Statement,       // order number, openings and finals, from the result scratch keys (8.00 and newer)
    FinalAmount,     // the final amount only, from the result scratch keys (7.00)
    ClosingEntries,  // the accounts of the closing entries and their values (6.00 and older)
};

// The fields of J930.
enum class SignatoryFields {
    Full,           // ... DT_CRC, IND_RESP_LEGAL (5.00 and newer)
    WithoutLegal,   // up to DT_CRC (3.00, 4.00)
    Identity,       // up to IND_CRC (1.00)
};

// Whether a run needs the accountant of the accounting year's configuration before the file.
enum class AccountantCheck {
    None,       // the book is signed by whoever the closing names (5.00 and newer)
    EveryForm,  // every bookkeeping form (3.00, 4.00)
    BookForms,  // forms "R" and "B" only (1.00)
};

// The fields of J935.
enum class AuditorFields {
    None,      // no J935 (1.00)
    Name,      // NOME_AUDITOR, COD_CVM_AUDITOR (3.00 to 6.00)
    Document,  // NI_CPF_CNPJ, NOME_AUDITOR_FIRMA, COD_CVM_AUDITOR (7.00 and newer)
};

struct LayoutTraits {
    QString version;     // COD_VER_LC of I010 ("9.00")
    QString screen;      // the generator screen of the layout
    QString caption;     // its caption
    QDate firstDate;     // period check: both dates on or after it (null: no check)
    ScreenInputs inputs = ScreenInputs::Closing;
    bool blockK = true;
    bool placeholder9900 = false;  // the 9900 line of 9900 carries "QTD_LIN_9900"
    AccountantCheck accountantCheck = AccountantCheck::None;

    // Block 0.
    const char* header0000Last = "COD_PLAN_REF";  // the last field of 0000
    bool specialSituation = true;  // 0000 from the closing's special situation and consolidation; without
                                   // it DT_FIN is the final date, no situation, "0" and "N"
    bool replacedNire = false;                    // 0000 has NIRE_SUBST after COD_HASH_SUB
    RegistrationSources registrations = RegistrationSources::SharedCnpj;

    // Block I.
    bool socialYearEnd = true;             // I030 ends with DT_EX_SOCIAL
    bool accountReferentialColumn = false; // I051 of the account's own ID_PLANO_CONTAS_REFERENCIAL instead
                                           // of the mapping in force at the book's start
    bool costObjectDates = false;          // I100 DT_ALT is the cost object's DATA_CRIACAO, not the book's start
    bool consolidatedSelections = true;    // I050 also of the consolidation's accounts and the parents
                                           // of K200 and I050 (keys 5 and 6)
    bool extemporaneousEntries = true;     // I050/I075/I200 take the closing's extemporaneous entries;
                                           // I200 has DT_LCTO_EXT
    ReferentialEntity referentialEntity = ReferentialEntity::None;
    EntryHistory entryHistory = EntryHistory::ReasonAndDocument;
    bool closingEntriesInI052 = false;     // I052 of the accounts closed by a closing entry or kept in
                                           // the balance sheet, instead of result and balance accounts
    bool wholeMonths = false;              // I150 of whole calendar months

    // Block J.
    bool previousYearPeriod = true;        // J005 with the previous year's closing, J150 carries it over
    bool dreScratchKeys = true;            // SALDO_CONTA_DRE prepares keys 20 and 21
    BalanceShape balanceShape = BalanceShape::Statement;
    bool balanceOpenings = true;           // J100 with the opening amounts (BalanceSheet shape)
    bool statementNotes = true;            // J100 and J150 end with NOTA_EXP_REF
    ResultShape resultShape = ResultShape::Statement;
    bool resultPreviousAmounts = true;     // J150 with VL_CTA_ULT_DRE, IND_VL_ULT_DRE (ClosingEntries shape)
    bool j801 = true;
    bool j801Reason = true;                // J801 with COD_MOT_SUBS
    SignatoryFields signatoryFields = SignatoryFields::Full;
    bool qualificationByCode = false;      // J930 finds the qualification by its code, not its key
    bool yearSignatories = false;          // J930 of the accounting year's accountant and director
                                           // instead of the closing's signatories
    bool j932 = true;
    AuditorFields auditorFields = AuditorFields::Document;

    // Field lists of the registers, for the writer's checks and named fields (REG excluded).
    const sped::Layout* fields = nullptr;
};

// The row of a version text, or nullptr for a text no layout has.
const LayoutTraits* layoutFor(const QString& version);
// Every known layout, newest first.
QList<const LayoutTraits*> layouts();

// Register types in the order of the 9900 lines.
const QList<QByteArray>& registerOrder();

// The period check of a layout: the message when the closing's dates lie before the
// layout's first date, empty when the period is allowed (or a date is not set).
QString periodRefusal(const LayoutTraits& layout, QDate start, QDate end);

} // namespace ecd
