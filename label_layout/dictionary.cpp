#include "label_layout/dictionary.h"

#include <cwctype>
#include <utility>

namespace laytext_engine {

namespace {

using Pair = std::pair<const wchar_t*, const wchar_t*>;

// English street words in capitals; each also goes in capitalised.
const Pair kEnglish[] = {
    {L"ALLEY", L"ALL"},       {L"APPROACH", L"APP"},      {L"ARCADE", L"ARC"},       {L"AVENUE", L"AV"},
    {L"BACK", L"BK"},         {L"BOULEVARD", L"BOULEVD"}, {L"BRIDGE", L"BRI"},       {L"BROADWAY", L"B'WAY"},
    {L"BUILDINGS", L"BLDGS"}, {L"CARAVAN", L"CVN"},       {L"CENTRE", L"CEN"},       {L"CHURCH", L"CHU"},
    {L"CHURCHYARD", L"CHYD"}, {L"CIRCLE", L"CIRC"},       {L"CIRCUS", L"CIR"},       {L"CLOSE", L"CLO"},
    {L"COMMON", L"COMN"},     {L"COTTAGES", L"COTTS"},    {L"COURT", L"CT"},         {L"CRESCENT", L"CRES"},
    {L"CROFT", L"CFT"},       {L"DRIVE", L"DR"},          {L"EAST", L"E"},           {L"EMBANKMENT", L"EMBKMT"},
    {L"ESTATE", L"EST"},      {L"FIELD", L"FLD"},         {L"GARDENS", L"GDNS"},     {L"GARTH", L"GTH"},
    {L"GATE", L"GA"},         {L"GREAT", L"GT"},          {L"GREEN", L"GRN"},        {L"GROVE", L"GRO"},
    {L"HOUSE", L"HO"},        {L"INDUSTRIAL", L"IND"},    {L"INFORMATION", L"INFO"}, {L"JUNCTION", L"JUNCT"},
    {L"LANE", L"LA"},         {L"LITTLE", L"LIT"},        {L"LOWER", L"LWR"},        {L"MAC", L"MC"},
    {L"MANOR", L"MNR"},       {L"MANSIONS", L"MANS"},     {L"MARKET", L"MKT"},       {L"MEADOW", L"MDW"},
    {L"MEWS", L"M"},          {L"MOUNT", L"MT"},          {L"MUSEUM", L"MUS"},       {L"NORTH", L"N"},
    {L"PALACE", L"PAL"},      {L"PARADE", L"PDE"},        {L"PARK", L"PK"},          {L"PASSAGE", L"PAS"},
    {L"PLACE", L"PL"},        {L"QUADRANT", L"QUAD"},     {L"RESIDENTIAL", L"RES"},  {L"RISE", L"RI"},
    {L"ROAD", L"RD"},         {L"SHOPPING", L"SHOP"},     {L"SOUTH", L"S"},          {L"SQUARE", L"SQ"},
    {L"STATION", L"STA"},     {L"STREET", L"ST"},         {L"TERRACE", L"TER"},      {L"TRADING", L"TRAD"},
    {L"UPPER", L"UP"},        {L"VALE", L"VA"},           {L"VIEW", L"VW"},          {L"VILLAS", L"VS"},
    {L"VISITORS", L"VIS"},    {L"WALK", L"WLK"},          {L"WEST", L"W"},           {L"YARD", L"YD"},
};

const Pair kRomance[] = {
    {L"Calle", L"c/"},
    {L"Avenida", L"Avda."},
    {L"CALLE", L"c/"},
    {L"AVENIDA", L"AVDA."},
    {L"PASEO", L"P"},
    {L"Rue", L"R"},
    {L"RUE", L"R"},
    {L"Via", L"V."},
    {L"San", L"S."},
    {L"Viale", L"V.le"},
    {L"Contrada", L"Contr."},
    {L"Piazza", L"P.zza"},
    {L"Località", L"Loc."},
    {L"Frazione", L"Fraz."},
    {L"Corso", L"C.so"},
    {L"Santa", L"S.ta"},
    {L"Monte", L"M.te"},
    {L"Vicolo", L"Vic."},
    {L"Provinciale", L"Prov.le"},
    {L"vicinale", L"vic.le"},
    {L"Statale", L"Stat."},
    {L"Fratelli", L"F.lli"},
    {L"Piazzale", L"P.le"},
    {L"Ponte", L"P.te"},
    {L"Nazionale", L"Naz.le"},
    {L"Traversa", L"Trav."},
};

// German words; each also goes in with every sharp s written "ss".
const Pair kGerman[] = {
    {L"Straße", L"Str."},
    {L"Hauptstraße", L"Hauptstr."},
    {L"Dorfstraße", L"Dorfstr."},
    {L"Bahnhofstraße", L"Bahnhofstr."},
    {L"Schulstraße", L"Schulstr."},
    {L"Bergstraße", L"Bergstr."},
    {L"Landstraße", L"Landstr."},
    {L"Gartenstraße", L"Gartenstr."},
    {L"Lindenstraße", L"Lindenstr."},
    {L"Ringstraße", L"Ringstr."},
    {L"Waldstraße", L"Waldstr."},
    {L"Kirchstraße", L"Kirchstr."},
    {L"Talstraße", L"Talstr."},
    {L"Goethestraße", L"Goethestr."},
    {L"Schillerstraße", L"Schillerstr."},
    {L"Feldstraße", L"Feldstr."},
    {L"Mühlenstraße", L"Mühlenstr."},
    {L"Jahnstraße", L"Jahnstr."},
    {L"Ortsstraße", L"Ortsstr."},
    {L"Industriestraße", L"Industriestr."},
    {L"Friedhofstraße", L"Friedhofstr."},
    {L"Wiesenstraße", L"Wiesenstr."},
    {L"Poststraße", L"Poststr."},
    {L"Bachstraße", L"Bachstr."},
    {L"Schloßstraße", L"Schloßstr."},
    {L"Römerstraße", L"Römerstr."},
    {L"Brunnenstraße", L"Brunnenstr."},
    {L"Burgstraße", L"Burgstr."},
    {L"Raiffeisenstraße", L"Raiffeisenstr."},
    {L"Mittelstraße", L"Mittelstr."},
    {L"Bahnhof", L"Bhf"},
    {L"Rosenstraße", L"Rosenstr."},
    {L"Schützenstraße", L"Schützenstr."},
    {L"Blumenstraße", L"Blumenstr."},
    {L"Beethovenstraße", L"Beethovenstr."},
    {L"Mozartstraße", L"Mozartstr."},
    {L"Parkstraße", L"Parkstr."},
    {L"Marktstraße", L"Marktstr."},
    {L"Brückenstraße", L"Brückenstr."},
    {L"Seestraße", L"Seestr."},
    {L"Heerstraße", L"Heerstr."},
};

const Pair kNordicCzech[] = {
    {L"náměstí", L"nám."}, {L"třída", L"tř."}, {L"nábřeží", L"nábř."},   {L"Väg", L"V."},    {L"Norra", L"N:a"},
    {L"Södra", L"S:a"},    {L"Gamla", L"G:a"}, {L"Östra", L"Ö:a"},       {L"väg", L"v."},    {L"Västra", L"V:a"},
    {L"Vägen", L"V."},     {L"Gata", L"G."},   {L"Trafikplats", L"Tp."}, {L"Stora", L"St."}, {L"Lilla", L"L:a"},
    {L"Sankt", L"S:t"},    {L"vägen", L"v."},  {L"Gatan", L"G."},
};

// First letter kept, the rest in lower case (the English words are plain ASCII).
std::wstring capitalised(const wchar_t* word)
{
    std::wstring out(word);
    for (std::size_t i = 1; i < out.size(); ++i)
        out[i] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(out[i])));
    return out;
}

std::wstring withoutSharpS(const wchar_t* word)
{
    std::wstring out;
    for (const wchar_t* c = word; *c; ++c) {
        if (*c == L'ß')
            out += L"ss";
        else
            out += *c;
    }
    return out;
}

} // namespace

dictionary::dictionary()
{
    m_table.reserve(512);
    for (const Pair& p : kEnglish) {
        m_table[p.first] = p.second;
        m_table[capitalised(p.first)] = capitalised(p.second);
    }
    for (const Pair& p : kRomance)
        m_table[p.first] = p.second;
    for (const Pair& p : kGerman) {
        m_table[p.first] = p.second;
        m_table[withoutSharpS(p.first)] = withoutSharpS(p.second);
    }
    for (const Pair& p : kNordicCzech)
        m_table[p.first] = p.second;
}

dictionary::~dictionary() = default;

const std::wstring* dictionary::find(std::wstring_view word) const
{
    const auto it = m_table.find(word);
    return it == m_table.end() ? nullptr : &it->second;
}

std::wstring dictionary::abbrev(const std::wstring& word) const
{
    const std::wstring* shortForm = find(word);
    return shortForm ? *shortForm : std::wstring();
}

std::wstring dictionary::shorten(const std::wstring& text) const
{
    // Words from the last to the first, each ending where the previous one began; the first word
    // that has a short form is replaced and everything else kept as it stands.
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t space = text.rfind(L' ', end - 1);
        const std::size_t begin = space == std::wstring::npos ? 0 : space + 1;
        if (const std::wstring* shortForm = find(std::wstring_view(text).substr(begin, end - begin)))
            return text.substr(0, begin) + *shortForm + text.substr(end);
        if (space == std::wstring::npos)
            break;
        end = space;
    }
    return text;
}

} // namespace laytext_engine
