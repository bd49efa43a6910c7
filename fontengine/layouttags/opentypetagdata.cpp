// The rows of the registered tag tables, in the registry's order: "tag|Description" per line.
// Tags shorter than four characters are padded with blanks when read.
#include "fontengine/layouttags/opentypetagdata.h"

namespace fontengine {

// Holds three raw string literals, for scripts, features and languages, to be split at line ends
// and then at the bar. Raw text has no escapes, and a closing parenthesis directly followed by a
// double quote would end a table early. A tag has meaning only within its table: "ital" is Old
// Italic as a script and Italics as a feature. Nor is it a unique key, as "kana" names both
// Hiragana and Katakana. Rows are not sorted by tag ("hluw" stands before "arab"), so a binary
// search on them would miss entries. Each literal ends with a line break, which leaves an empty
// last piece when split.
const char* const kOpenTypeScriptRows = R"(adlm|Adlam
ahom|Ahom
hluw|Anatolian Hieroglyphs
arab|Arabic
armn|Armenian
avst|Avestan
bali|Balinese
bamu|Bamum
bass|Bassa Vah
batk|Batak
beng|Bengali
bng2|Bengali v.2
bhks|Bhaiksuki
bopo|Bopomofo
brah|Brahmi
brai|Braille
bugi|Buginese
buhd|Buhid
byzm|Byzantine Music
cans|Canadian Syllabics
cari|Carian
aghb|Caucasian Albanian
cakm|Chakma
cham|Cham
cher|Cherokee
chrs|Chorasmian
hani|CJK Ideographic
copt|Coptic
cprt|Cypriot Syllabary
cpmn|Cypro-Minoan
cyrl|Cyrillic
DFLT|Default
dsrt|Deseret
deva|Devanagari
dev2|Devanagari v.2
diak|Dives Akuru
dogr|Dogra
dupl|Duployan
egyp|Egyptian Hieroglyphs
elba|Elbasan
elym|Elymaic
ethi|Ethiopic
geor|Georgian
glag|Glagolitic
goth|Gothic
gran|Grantha
grek|Greek
gujr|Gujarati
gjr2|Gujarati v.2
gong|Gunjala Gondi
guru|Gurmukhi
gur2|Gurmukhi v.2
hang|Hangul
jamo|Hangul Jamo
rohg|Hanifi Rohingya
hano|Hanunoo
hatr|Hatran
hebr|Hebrew
kana|Hiragana
armi|Imperial Aramaic
phli|Inscriptional Pahlavi
prti|Inscriptional Parthian
java|Javanese
kthi|Kaithi
knda|Kannada
knd2|Kannada v.2
kana|Katakana
kali|Kayah Li
khar|Kharosthi
kits|Khitan Small Script
khmr|Khmer
khoj|Khojki
sind|Khudawadi
lao|Lao
latn|Latin
lepc|Lepcha
limb|Limbu
lina|Linear A
linb|Linear B
lisu|Lisu
lyci|Lycian
lydi|Lydian
mahj|Mahajani
maka|Makasar
mlym|Malayalam
mlm2|Malayalam v.2
mand|Mandaic, Mandaean
mani|Manichaean
marc|Marchen
gonm|Masaram Gondi
math|Mathematical Alphanumeric Symbols
medf|Medefaidrin
mtei|Meitei Mayek
mend|Mende Kikakui
merc|Meroitic Cursive
mero|Meroitic Hieroglyphs
plrd|Miao
modi|Modi
mong|Mongolian
mroo|Mro
mult|Multani
musc|Musical Symbols
mymr|Myanmar
mym2|Myanmar v.2
nbat|Nabataean
nand|Nandinagari
newa|Newa
talu|New Tai Lue
nko|N'Ko
nshu|Nüshu
hmnp|Nyiakeng Puachue Hmong
orya|Odia
ory2|Odia v.2
ogam|Ogham
olck|Ol Chiki
ital|Old Italic
hung|Old Hungarian
narb|Old North Arabian
perm|Old Permic
xpeo|Old Persian Cuneiform
sogo|Old Sogdian
sarb|Old South Arabian
orkh|Old Turkic, Orkhon Runic
ougr|Old Uyghur
osge|Osage
osma|Osmanya
hmng|Pahawh Hmong
palm|Palmyrene
pauc|Pau Cin Hau
phag|Phags-pa
phnx|Phoenician
phlp|Psalter Pahlavi
rjng|Rejang
runr|Runic
samr|Samaritan
saur|Saurashtra
shrd|Sharada
shaw|Shavian
sidd|Siddham
sgnw|Sign Writing
sinh|Sinhala
sogd|Sogdian
sora|Sora Sompeng
soyo|Soyombo
xsux|Sumero-Akkadian Cuneiform
sund|Sundanese
sylo|Syloti Nagri
syrc|Syriac
tglg|Tagalog
tagb|Tagbanwa
tale|Tai Le
lana|Tai Tham
tavt|Tai Viet
takr|Takri
taml|Tamil
tml2|Tamil v.2
tnsa|Tangsa
tang|Tangut
telu|Telugu
tel2|Telugu v.2
thaa|Thaana
thai|Thai
tibt|Tibetan
tfng|Tifinagh
tirh|Tirhuta
toto|Toto
ugar|Ugaritic Cuneiform
vai|Vai
vith|Vithkuqi
wcho|Wancho
wara|Warang Citi
yezi|Yezidi
yi|Yi
zanb|Zanabazar Square
)";

// "cv##" and "ss##" stand for the numbered rows; a leading "!" marks a deprecated row.
const char* const kOpenTypeFeatureRows = R"(aalt|Access All Alternates
abvf|Above-base Forms
abvm|Above-base Mark Positioning
abvs|Above-base Substitutions
afrc|Alternative Fractions
akhn|Akhand
blwf|Below-base Forms
blwm|Below-base Mark Positioning
blws|Below-base Substitutions
calt|Contextual Alternates
case|Case-Sensitive Forms
ccmp|Glyph Composition / Decomposition
cfar|Conjunct Form After Ro
chws|Contextual Half-width Spacing
cjct|Conjunct Forms
clig|Contextual Ligatures
cpct|Centered CJK Punctuation
cpsp|Capital Spacing
cswh|Contextual Swash
curs|Cursive Positioning
cv##|Character Variants
c2pc|Petite Capitals From Capitals
c2sc|Small Capitals From Capitals
dist|Distances
dlig|Discretionary Ligatures
dnom|Denominators
dtls|Dotless Forms
expt|Expert Forms
falt|Final Glyph on Line Alternates
fin2|Terminal Forms #2
fin3|Terminal Forms #3
fina|Terminal Forms
flac|Flattened Accent Forms
frac|Fractions
fwid|Full Widths
half|Half Forms
haln|Halant Forms
halt|Alternate Half Widths
hist|Historical Forms
hkna|Horizontal Kana Alternates
hlig|Historical Ligatures
hngl|Hangul
hojo|Hojo Kanji Forms (JIS X 0212-1990 Kanji Forms)
hwid|Half Widths
init|Initial Forms
isol|Isolated Forms
ital|Italics
jalt|Justification Alternates
jp78|JIS78 Forms
jp83|JIS83 Forms
jp90|JIS90 Forms
jp04|JIS2004 Forms
kern|Kerning
lfbd|Left Bounds
liga|Standard Ligatures
ljmo|Leading Jamo Forms
lnum|Lining Figures
locl|Localized Forms
ltra|Left-to-right Alternates
ltrm|Left-to-right Mirrored Forms
mark|Mark Positioning
med2|Medial Forms #2
medi|Medial Forms
mgrk|Mathematical Greek
mkmk|Mark to Mark Positioning
mset|Mark Positioning via Substitution
nalt|Alternate Annotation Forms
nlck|NLC Kanji Forms
nukt|Nukta Forms
numr|Numerators
onum|Oldstyle Figures
opbd|Optical Bounds
ordn|Ordinals
ornm|Ornaments
palt|Proportional Alternate Widths
pcap|Petite Capitals
pkna|Proportional Kana
pnum|Proportional Figures
pref|Pre-base Forms
pres|Pre-base Substitutions
pstf|Post-base Forms
psts|Post-base Substitutions
pwid|Proportional Widths
qwid|Quarter Widths
rand|Randomize
rclt|Required Contextual Alternates
rkrf|Rakar Forms
rlig|Required Ligatures
rphf|Reph Form
rtbd|Right Bounds
rtla|Right-to-left Alternates
rtlm|Right-to-left Mirrored Forms
ruby|Ruby Notation Forms
rvrn|Required Variation Alternates
salt|Stylistic Alternates
sinf|Scientific Inferiors
size|Optical size
smcp|Small Capitals
smpl|Simplified Forms
ss##|Stylistic Set
ssty|Math Script-style Alternates
stch|Stretching Glyph Decomposition
subs|Subscript
sups|Superscript
swsh|Swash
titl|Titling
tjmo|Trailing Jamo Forms
tnam|Traditional Name Forms
tnum|Tabular Figures
trad|Traditional Forms
twid|Third Widths
unic|Unicase
valt|Alternate Vertical Metrics
vatu|Vattu Variants
vchw|Vertical Contextual Half-width Spacing
vert|Vertical Alternates
vhal|Alternate Vertical Half Metrics
vjmo|Vowel Jamo Forms
vkna|Vertical Kana Alternates
vkrn|Vertical Kerning
vpal|Proportional Alternate Vertical Metrics
vrt2|Vertical Alternates and Rotation
vrtr|Vertical Alternates for Rotation
zero|Slashed Zero
!crcy|Currency
!dpng|Diphthongs
!jajp|Japanese Forms
!kokr|Korean Forms
!vivn|Vietnamese Forms
!zhcn|Simplified Chinese Forms
!zhtw|Traditional Chinese Forms
!trak|Trak
!vrot|Vrot
)";

// Tags here are upper case and two to four characters long, so "HO" is padded with two blanks,
// "ABA" with one and "APPH" with none. They are OpenType's own and cannot be derived from ISO
// codes: "AFR" is Afar while Afrikaans is "AFK", and "CHI" is Chichewa, not Chinese. A final 0
// makes a separate tag, as with "BAD" for Badaga and "BAD0" for Banda, so it must not be trimmed.
// Descriptions contain commas, parentheses, apostrophes and non-ASCII letters such as those in
// "Võro", so the bar alone separates the fields and the file's encoding matters.
const char* const kOpenTypeLanguageRows = R"(ABA|Abaza
ABK|Abkhazian
ACH|Acholi
ACR|Achi
ADY|Adyghe
AFK|Afrikaans
AFR|Afar
AGW|Agaw
AIO|Aiton
AKA|Akan
AKB|Batak Angkola
ALS|Alsatian
ALT|Altai
AMH|Amharic
ANG|Anglo-Saxon
APPH|Phonetic transcription, Americanist conventions
ARA|Arabic
ARG|Aragonese
ARI|Aari
ARK|Rakhine
ASM|Assamese
AST|Asturian
ATH|Athapaskan languages
AVN|Avatime
AVR|Avar
AWA|Awadhi
AYM|Aymara
AZB|Torki
AZE|Azerbaijani
BAD|Badaga
BAD0|Banda
BAG|Baghelkhandi
BAL|Balkar
BAN|Balinese
BAR|Bavarian
BAU|Baulé
BBC|Batak Toba
BBR|Berber
BCH|Bench
BCR|Bible Cree
BDY|Bandjalang
BEL|Belarusian
BEM|Bemba
BEN|Bangla
BGC|Haryanvi
BGQ|Bagri
BGR|Bulgarian
BHI|Bhili
BHO|Bhojpuri
BIK|Bikol
BIL|Bilen
BIS|Bislama
BJJ|Kanauji
BKF|Blackfoot
BLI|Baluchi
BLK|Pa'o Karen
BLN|Balante
BLT|Balti
BMB|Bambara (Bamanankan)
BML|Bamileke
BOS|Bosnian
BPY|Bishnupriya Manipuri
BRE|Breton
BRH|Brahui
BRI|Braj Bhasha
BRM|Burmese
BRX|Bodo
BSH|Bashkir
BSK|Burushaski
BTD|Batak Dairi (Pakpak)
BTI|Beti
BTK|Batak languages
BTM|Batak Mandailing
BTS|Batak Simalungun
BTX|Batak Karo
BTZ|Batak Alas-Kluet
BUG|Bugis
BYV|Medumba
CAK|Kaqchikel
CAT|Catalan
CBK|Zamboanga Chavacano
CCHN|Chinantec
CEB|Cebuano
CGG|Chiga
CHA|Chamorro
CHE|Chechen
CHG|Chaha Gurage
CHH|Chattisgarhi
CHI|Chichewa (Chewa, Nyanja)
CHK|Chukchi
CHK0|Chuukese
CHO|Choctaw
CHP|Chipewyan
CHR|Cherokee
CHU|Chuvash
CHY|Cheyenne
CJA|Western Cham
CJM|Eastern Cham
CMR|Comorian
COP|Coptic
COR|Cornish
COS|Corsican
CPP|Creoles
CRE|Cree
CRR|Carrier
CRT|Crimean Tatar
CSB|Kashubian
CSL|Church Slavonic
CSY|Czech
CTG|Chittagonian
CTT|Wayanad Chetti
CUK|San Blas Kuna
DAG|Dagbani
DAN|Danish
DAR|Dargwa
DAX|Dayi
DCR|Woods Cree
DEU|German
DGO|Dogri (individual language)
DGR|Dogri (macrolanguage)
DHG|Dhangu
DIV|Divehi (Dhivehi, Maldivian)
DIQ|Dimli
DIV|Divehi (Dhivehi, Maldivian)
DJR|Zarma
DJR0|Djambarrpuyngu
DNG|Dangme
DNJ|Dan
DNK|Dinka
DRI|Dari
DUJ|Dhuwal
DUN|Dungan
DZN|Dzongkha
EBI|Ebira
ECR|Eastern Cree
EDO|Edo
EFI|Efik
ELL|Greek
EMK|Eastern Maninkakan
ENG|English
ERZ|Erzya
ESP|Spanish
ESU|Central Yupik
ETI|Estonian
EUQ|Basque
EVK|Evenki
EVN|Even
EWE|Ewe
FAN|French Antillean
FAN0|Fang
FAR|Persian
FAT|Fanti
FIN|Finnish
FJI|Fijian
FLE|Dutch (Flemish)
FMP|Fe'fe'
FNE|Forest Enets
FON|Fon
FOS|Faroese
FRA|French
FRC|Cajun French
FRI|Frisian
FRL|Friulian
FRP|Arpitan
FTA|Futa
FUL|Fulah
FUV|Nigerian Fulfulde
GAD|Ga
GAE|Scottish Gaelic
GAG|Gagauz
GAL|Galician
GAR|Garshuni
GAW|Garhwali
GEZ|Geez
GIH|Githabul
GIL|Gilyak
GIL0|Kiribati (Gilbertese)
GKP|Kpelle (Guinea)
GLK|Gilaki
GMZ|Gumuz
GNN|Gumatj
GOG|Gogo
GON|Gondi
GRN|Greenlandic
GRO|Garo
GUA|Guarani
GUC|Wayuu
GUF|Gupapuyngu
GUJ|Gujarati
GUZ|Gusii
HAI|Haitian (Haitian Creole)
HAI0|Haida
HAL|Halam (Falam Chin)
HAR|Harauti
HAU|Hausa
HAW|Hawaiian
HAY|Haya
HAZ|Hazaragi
HBN|Hammer-Banna
HEI|Heiltsuk
HER|Herero
HIL|Hiligaynon
HIN|Hindi
HMA|High Mari
HMD|A-Hmao
HMN|Hmong
HMO|Hiri Motu
HMZ|Hmong Shuat
HND|Hindko
HO|Ho
HRI|Harari
HRV|Croatian
HUN|Hungarian
HYE|Armenian
HYE0|Armenian East
IBA|Iban
IBB|Ibibio
IBO|Igbo
IDO|Ido
IJO|Ijo languages
ILE|Interlingue
ILO|Ilokano
INA|Interlingua
IND|Indonesian
ING|Ingush
INU|Inuktitut
INUK|Nunavik Inuktitut
IPK|Inupiat
IPPH|Phonetic transcription, IPA conventions
IRI|Irish
IRT|Irish Traditional
IRU|Irula
ISL|Icelandic
ISM|Inari Sami
ITA|Italian
IWR|Hebrew
JAM|Jamaican Creole
JAN|Japanese
JAV|Javanese
JBO|Lojban
JCT|Krymchak
JII|Yiddish
JUD|Ladino
JUL|Jula
KAB|Kabardian
KAB0|Kabyle
KAC|Kachchi
KAL|Kalenjin
KAN|Kannada
KAR|Karachay
KAT|Georgian
KAW|Kawi (Old Javanese)
KAZ|Kazakh
KDE|Makonde
KEA|Kabuverdianu (Crioulo)
KEB|Kebena
KEK|Kekchi
KGE|Khutsuri Georgian
KHA|Khakass
KHK|Khanty-Kazim
KHM|Khmer
KHS|Khanty-Shurishkar
KHT|Khamti Shan
KHV|Khanty-Vakhi
KHW|Khowar
KIK|Kikuyu (Gikuyu)
KIR|Kirghiz (Kyrgyz)
KIS|Kisii
KIU|Kirmanjki
KJD|Southern Kiwai
KJP|Eastern Pwo Karen
KJZ|Bumthangkha
KKN|Kokni
KLM|Kalmyk
KMB|Kamba
KMN|Kumaoni
KMO|Komo
KMS|Komso
KMZ|Khorasani Turkic
KNR|Kanuri
KOD|Kodagu
KOH|Korean Old Hangul
KOK|Konkani
KOM|Komi
KON|Kikongo
KON0|Kongo
KOP|Komi-Permyak
KOR|Korean
KOS|Kosraean
KOZ|Komi-Zyrian
KPL|Kpelle
KRI|Krio
KRK|Karakalpak
KRL|Karelian
KRM|Karaim
KRN|Karen
KRT|Koorete
KSH|Kashmiri
KSH0|Ripuarian
KSI|Khasi
KSM|Kildin Sami
KSW|S'gaw Karen
KUA|Kuanyama
KUI|Kui
KUL|Kulvi
KUM|Kumyk
KUR|Kurdish
KUU|Kurukh
KUY|Kuy
KWK|Kwakwala
KYK|Koryak
KYU|Western Kayah
LAD|Ladin
LAH|Lahuli
LAK|Lak
LAM|Lambani
LAO|Lao
LAT|Latin
LAZ|Laz
LCR|L-Cree
LDK|Ladakhi
LEF|Lelemi
LEZ|Lezgi
LIJ|Ligurian
LIM|Limburgish
LIN|Lingala
LIS|Lisu
LJP|Lampung
LKI|Laki
LMA|Low Mari
LMB|Limbu
LMO|Lombard
LMW|Lomwe
LOM|Loma
LPO|Lipo
LRC|Luri
LSB|Lower Sorbian
LSM|Lule Sami
LTH|Lithuanian
LTZ|Luxembourgish
LUA|Luba-Lulua
LUB|Luba-Katanga
LUG|Ganda
LUH|Luyia
LUO|Luo
LVI|Latvian
MAD|Madura
MAG|Magahi
MAH|Marshallese
MAJ|Majang
MAK|Makhuwa
MAL|Malayalam
MAM|Mam
MAN|Mansi
MAP|Mapudungun
MAR|Marathi
MAW|Marwari
MBN|Mbundu
MBO|Mbo
MCH|Manchu
MCR|Moose Cree
MDE|Mende
MDR|Mandar
MEN|Me'en
MER|Meru
MFA|Pattani Malay
MFE|Morisyen
MIN|Minangkabau
MIZ|Mizo
MKD|Macedonian
MKR|Makasar
MKW|Kituba
MLE|Male
MLG|Malagasy
MLN|Malinke
MLR|Malayalam Reformed
MLY|Malay
MND|Mandinka
MNG|Mongolian
MNI|Manipuri
MNK|Maninka
MNX|Manx
MOH|Mohawk
MOK|Moksha
MOL|Moldavian
MON|Mon
MONT|Thailand Mon
MOR|Moroccan
MOS|Mossi
MRI|Maori
MTH|Maithili
MTS|Maltese
MUN|Mundari
MUS|Muscogee
MWL|Mirandese
MWW|Hmong Daw
MYN|Mayan
MZN|Mazanderani
NAG|Naga-Assamese
NAH|Nahuatl
NAN|Nanai
NAP|Neapolitan
NAS|Naskapi
NAU|Nauruan
NAV|Navajo
NCR|N-Cree
NDB|Ndebele
NDC|Ndau
NDG|Ndonga
NDS|Low Saxon
NEP|Nepali
NEW|Newari
NGA|Ngbaka
NGR|Nagari
NHC|Norway House Cree
NIS|Nisi
NIU|Niuean
NKL|Nyankole
NKO|N'Ko
NLD|Dutch
NOE|Nimadi
NOG|Nogai
NOR|Norwegian
NOV|Novial
NSM|Northern Sami
NSO|Northern Sotho
NTA|Northern Tai
NTO|Esperanto
NYM|Nyamwezi
NYN|Norwegian Nynorsk
NZA|Mbembe Tigon
OCI|Occitan
OCR|Oji-Cree
OJB|Ojibway
ORI|Odia
ORO|Oromo
OSS|Ossetian
PAA|Palestinian Aramaic
PAG|Pangasinan
PAL|Pali
PAM|Pampangan
PAN|Punjabi
PAP|Palpa
PAP0|Papiamentu
PAS|Pashto
PAU|Palauan
PCC|Bouyei
PCD|Picard
PDC|Pennsylvania German
PGR|Polytonic Greek
PHK|Phake
PIH|Norfolk
PIL|Filipino
PLG|Palaung
PLK|Polish
PMS|Piemontese
PNB|Western Panjabi
POH|Pocomchi
PON|Pohnpeian
PRO|Provençal
PTG|Portuguese
PWO|Western Pwo Karen
QIN|Chin
QUC|K'iche'
QUH|Quechua (Bolivia)
QUZ|Quechua
QVI|Quechua (Ecuador)
QWH|Quechua (Peru)
RAJ|Rajasthani
RAR|Rarotongan
RBU|Russian Buriat
RCR|R-Cree
REJ|Rejang
RIA|Riang
RHG|Rohingya
RIF|Tarifit
RIT|Ritarungo
RKW|Arakwal
RMS|Romansh
RMY|Vlax Romani
ROM|Romanian
ROY|Romany
RSY|Rusyn
RTM|Rotuman
RUA|Kinyarwanda
RUN|Rundi
RUP|Aromanian
RUS|Russian
SAD|Sadri
SAN|Sanskrit
SAS|Sasak
SAT|Santali
SAY|Sayisi
SCN|Sicilian
SCO|Scots
SCS|North Slavey
SEK|Sekota
SEL|Selkup
SFM|Small Flowery Miao
SGA|Old Irish
SGO|Sango
SGS|Samogitian
SHI|Tachelhit
SHN|Shan
SIB|Sibe
SID|Sidamo
SIG|Silte Gurage
SKS|Skolt Sami
SKY|Slovak
SLA|Slavey
SLV|Slovenian
SML|Somali
SMO|Samoan
SNA|Sena
SNA0|Shona
SND|Sindhi
SNH|Sinhala (Sinhalese)
SNK|Soninke
SOG|Sodo Gurage
SOP|Songe
SOT|Southern Sotho
SQI|Albanian
SRB|Serbian
SRD|Sardinian
SRK|Saraiki
SRR|Serer
SSL|South Slavey
SSM|Southern Sami
STQ|Saterland Frisian
SUK|Sukuma
SUN|Sundanese
SUR|Suri
SVA|Svan
SVE|Swedish
SWA|Swadaya Aramaic
SWK|Swahili
SWZ|Swati
SXT|Sutu
SXU|Upper Saxon
SYL|Sylheti
SYR|Syriac
SYRE|Syriac, Estrangela script-variant
SYRJ|Syriac, Western script-variant
SYRN|Syriac, Eastern script-variant
SZL|Silesian
TAB|Tabasaran
TAJ|Tajiki
TAM|Tamil
TAT|Tatar
TCR|TH-Cree
TDD|Dehong Dai
TEL|Telugu
TET|Tetum
TGL|Tagalog
TGN|Tongan
TGR|Tigre
TGY|Tigrinya
THA|Thai
THT|Tahitian
TIB|Tibetan
TIV|Tiv
TJL|Tai Laing
TKM|Turkmen
TLI|Tlingit
TMH|Tamashek
TMN|Temne
TNA|Tswana
TNE|Tundra Enets
TNG|Tonga
TOD|Todo
TOD0|Toma
TPI|Tok Pisin
TRK|Turkish
TSG|Tsonga
TSJ|Tshangla
TUA|Turoyo Aramaic
TUL|Tulu
TUM|Tumbuka
TUV|Tuvin
TVL|Tuvalu
TWI|Twi
TYZ|Tày
TZM|Tamazight
TZO|Tzotzil
UDM|Udmurt
UKR|Ukrainian
UMB|Umbundu
URD|Urdu
USB|Upper Sorbian
UYG|Uyghur
UZB|Uzbek
VEC|Venetian
VEN|Venda
VIT|Vietnamese
VOL|Volapük
VRO|Võro
WA|Wa
WAG|Wagdi
WAR|Waray-Waray
WCI|Waci Gbe
WCR|West-Cree
WEL|Welsh
WLF|Wolof
WLN|Walloon
WTM|Mewati
XBD|Lü
XHS|Xhosa
XJB|Minjangbal
XKF|Khengkha
XOG|Soga
XPE|Kpelle (Liberia)
XUB|Bette Kuruma
XUJ|Jennu Kuruma
YAK|Sakha
YAO|Yao
YAP|Yapese
YBA|Yoruba
YCR|Y-Cree
YGP|Gepo
YIC|Yi Classic
YIM|Yi Modern
YNA|Aluo
YWQ|Wuding-Luquan Yi
ZEA|Zealandic
ZGH|Standard Moroccan Tamazight
ZHA|Zhuang
ZHH|Chinese, Traditional, Hong Kong SAR
ZHP|Chinese, Phonetic
ZHS|Chinese, Simplified
ZHT|Chinese, Traditional
ZHTM|Chinese, Traditional, Macao SAR
ZND|Zande
ZUL|Zulu
ZZA|Zazaki
)";

} // namespace fontengine
