/*
 * Turns one array of message rows into a lookup by language code ("en", "ru" or "uk") and then by
 * message code. The lookup is built once when this file's statics are initialized. getMessage
 * answers from it, using English for an unknown language and a fixed English text for an unknown
 * code.
 */
#include "MessageTable.h"

namespace {

// One message: its code and its text in each of the three languages.
struct MessageRow {
    // The key inside each language's map. The codes in messageRows are all distinct and run from
    // 100 to 660 with gaps.
    int32_t code;
    // The English text is also what any language code absent from the table receives.
    const char16_t* english;
    const char16_t* russian;
    // The three pointers refer to string literals, so the rows need no storage of their own.
    const char16_t* ukrainian;
};

// Every message in the three languages. Messages 101 to 107 name the
// methods by their Russian names in the Ukrainian texts too; the Russian
// text of 579 is written with the Latin letter "c".
const MessageRow messageRows[] = {
    {100, u"Error", u"Ошибка", u"Помилка"},
    {101, u"Cannot find appropriate handler for PayByPaymentCard.",
     u"Не удается найти подходящий обработчик для ОплатитьПлатежнойКартой.",
     u"Не вдається знайти відповідний обробник для ОплатитьПлатежнойКартой."},
    {102, u"Cannot find appropriate handler for ReturnPaymentByPaymentCard.",
     u"Не удается найти подходящий обработчик для "
     u"ВернутьПлатежПоПлатежнойКарте.",
     u"Не вдається знайти відповідний обробник для "
     u"ВернутьПлатежПоПлатежнойКарте."},
    {103, u"Cannot find appropriate handler for CancelPaymentByPaymentCard.",
     u"Не удается найти подходящий обработчик для "
     u"ОтменитьПлатежПоПлатежнойКарте.",
     u"Не вдається знайти відповідний обробник для "
     u"ОтменитьПлатежПоПлатежнойКарте."},
    {104, u"Cannot find appropriate handler for AuthorisationByPaymentCard.",
     u"Не удается найти подходящий обработчик для "
     u"ПреавторизацияПоПлатежнойКарте.",
     u"Не вдається знайти відповідний обробник для "
     u"ПреавторизацияПоПлатежнойКарте."},
    {105, u"Cannot find appropriate handler for AuthConfirmationByPaymentCard.",
     u"Не удается найти подходящий обработчик для "
     u"ЗавершитьПреавторизациюПоПлатежнойКарте.",
     u"Не вдається знайти відповідний обробник для "
     u"ЗавершитьПреавторизациюПоПлатежнойКарте."},
    {106,
     u"Cannot find appropriate handler for CancelAuthorisationByPaymentCard.",
     u"Не удается найти подходящий обработчик для "
     u"ОтменитьПреавторизациюПоПлатежнойКарте.",
     u"Не вдається знайти відповідний обробник для "
     u"ОтменитьПреавторизациюПоПлатежнойКарте."},
    {107, u"Cannot find appropriate handler for GetCardParameters.",
     u"Не удается найти подходящий обработчик для ПолучитьПараметрыКарты.",
     u"Не вдається знайти відповідний обробник для ПолучитьПараметрыКарты."},
    {108, u"Invoice number is incorrect.", u"Не валидный номер чека.",
     u"Не валідний номер чеку."},
    {120, u"Device is not connected.", u"Устройство не подключено.",
     u"Пристрій не підключено."},
    {121, u"Failed to process parameter {%1}. Expected type {%2}.",
     u"Не удалось обработать параметр {%1}. Ожидаемый тип {%2}.",
     u"Не вдалося обробити параметр {%1}. Очікуваний тип {%2}."},
    {122, u"Cannot parse json.", u"Невозможно разобрать json.",
     u"Не вдається розібрати json."},
    {123, u"Json has no data.", u"Json не имеет данных.",
     u"Json не має даних."},
    {150, u"File not found.", u"Файл не найден.", u"Файл не знайдено"},
    {200, u"File reading/writing error.", u"Ошибка чтения/записи файла.",
     u"Помилка читання/запису файлу"},
    {300, u"OK", u"OK", u"OK"},
    {350, u"Cancel", u"Отмена", u"Відміна"},
    {400,
     u"Integration with acquiring terminals Ingenico (iCT 220, iCT 250, Desk "
     u"3200, Desk 3500), Verifone (Vx520), PAX (s800, a930)",
     u"Интеграция с эквайринговыми терминалами Ingenico (iCT 220, iCT 250, "
     u"Desk 3200), Verifone (Vx520), PAX (s800, a930)",
     u"Інтеграція з еквайринговими терміналами Ingenico (iCT 220, iCT 250, "
     u"Desk 3200), Verifone (Vx520), PAX (s800, a930)"},
    {401, u"DorozoDize: Acquiring terminals Ingenico, Verifone, PAX (JSON)",
     u"RerezoZovi: Эквайринговые терминалы Ingenico, Verifone, PAX (JSON)",
     u"RerezoZovi: Еквайрингові термінали Ingenico, Verifone, PAX (JSON)"},
    {402, u"Equipment type", u"Тип оборудования", u"Тип обладнання"},
    {403, u"DeviceID", u"ИДУстройства", u"ІдентифікаторПристрою"},
    {404, u"Amount", u"Сумма", u"Сума"},
    {405, u"Invoice number", u"Номер чека", u"Номер чеку"},
    {500, u"POS Terminal", u"POS Терминал", u"POS Термінал"},
    {510, u"TCP\\IP\\COM Connection parameters",
     u"Параметры подключения TCP\\IP\\COM",
     u"Параметри підключення TCP\\IP\\COM"},
    {511, u"Terminal host", u"Хост экв. терминала", u"Хост екв. терміналу"},
    {512, u"IP or COM acquiring terminal address",
     u"IP или COM адрес эквайрингового терминала",
     u"IP або COM адреса еквайрингового терміналу"},
    {513, u"Terminal port", u"Порт экв. терминала", u"Порт екв. терміналу"},
    {514, u"Acquiring terminal port", u"Порт эквайрингового терминала",
     u"Порт еквайрингового терміналу"},
    {515, u"Remote integration service", u"Служба удаленной интеграции",
     u"Служба віддаленої інтеграції"},
    {516, u"Name of a remote integration service",
     u"Имя службы удаленной интеграции", u"Назва служби віддаленої інтеграції"},
    {550, u"Device parameters", u"Параметры устройства", u"Параметри пристрою"},
    {551, u"Print X-report when closing the shift",
     u"Печать X-отчета при закрытии смены", u"Друк X-звіту при закритті зміни"},
    {552, u"Set up whether to print an X-report",
     u"Настройка печати X-отчета при закрытии смены",
     u"Налаштування друку X-звіту при закритті зміни"},
    {553, u"Print Z-report when closing the shift",
     u"Печать Z-отчета при закрытии смены", u"Друк Z-звіту при закритті зміни"},
    {554, u"Set up whether to print an Z-report",
     u"Настройка печати Z-отчета при закрытии смены",
     u"Налаштування друку Z-звіту при закритті зміни"},
    {555, u"Refund instead of cancel", u"Возврат вместо отмены",
     u"Повернення замість скасування"},
    {556, u"Execute refund instead of cancel",
     u"Выполнить возврат вместо отмены",
     u"Виконати повернення замість скасування"},
    {557, u"Merchant identifier", u"Идентификатор продавца",
     u"Ідентифікатор продавця"},
    {558, u"Merchant identifier for an operation",
     u"Идентификатор продавца для операции",
     u"Ідентифікатор продавця для операції"},
    {570, u"Additional services", u"Дополнительные сервисы",
     u"Додаткові сервіси"},
    {571, u"Pay by installment", u"Мгновенная рассрочка",
     u"Миттєва розстрочка"},
    {572, u"Activate the option to pay by installments",
     u"Активировать возможность оплаты в мгновенную рассрочку",
     u"Активувати можливість сплати в миттєву розстрочку"},
    {573, u"Max. number of parts", u"Макс. количество частей",
     u"Макс. кількість частин"},
    {574, u"Maximum number of parts for the service pay by installments",
     u"Максимальное количество частей для оплаты сервисом мгновенной рассрочки",
     u"Максимальна кількість частин для оплати сервісом миттєвої розстрочки"},
    {575, u"Pay by parts", u"Оплата частями", u"Оплата частинами"},
    {576, u"Activate the option to pay by parts",
     u"Активировать возможность оплаты частями",
     u"Активувати можливість оплати частинами"},
    {577, u"Max. number of parts", u"Макс. количество частей",
     u"Макс. кількість частин"},
    {578, u"Maximum number of parts for the service pay by parts",
     u"Максимальное количество частей для оплаты сервисом оплаты частями",
     u"Максимальна кількість частин для оплати сервісом оплати частинами"},
    {579, u"Pay with cash withdrawal", u"Оплата c выдачей наличных",
     u"Оплата з видачею готівки"},
    {580, u"Pay with a payment card with cash withdrawal",
     u"Оплата платежной картой с выдачей наличных",
     u"Оплата платіжною карткою з видачею готівки"},
    {581, u"Cash withdrawal", u"Выдача наличных", u"Видача готівки"},
    {582, u"Cash withdrawal", u"Выдача наличных", u"Видача готівки"},
    {583, u"Electronic certificate", u"Оплата электронными сертификатами",
     u"Оплата електронними сертифікатами"},
    {584, u"Pay with electronic certificate",
     u"Оплата электронным сертификатом", u"Оплата електронним сертифікатом"},
    {600, u"Korvane POS Service", u"Korvane POS Service",
     u"Korvane POS Service"},
    {601, u"Connection parameters", u"Параметры подключения",
     u"Параметри підключення"},
    {611, u"Use integration service", u"Использовать службу интеграции",
     u"Використовувати службу інтеграції"},
    {612, u"Connect to an acquiring terminal with an integration service",
     u"Подключиться к эквайринговому терминалу через службу интеграции",
     u"Підключитись до еквайрингового терміналу через службу інтеграції"},
    {613, u"Protocol", u"Протокол", u"Протокол"},
    {614, u"Protocol for an integration service",
     u"Протокол для службы интеграции", u"Протокол для служби інтеграції"},
    {615, u"Login", u"Логин", u"Логін"},
    {616, u"Login for an integration service", u"Логин для службы интеграции",
     u"Логін для служби інтеграції"},
    {617, u"Password", u"Пароль", u"Пароль"},
    {618, u"Password for an integration service",
     u"Пароль для службы интеграции", u"Пароль для служби інтеграції"},
    {619, u"Service host", u"Хост службы", u"Хост служби"},
    {620, u"Host address of an integration service",
     u"Хост адрес службы интеграции", u"Хост адреса служби інтеграції"},
    {621, u"Service port", u"Порт службы", u"Порт служби"},
    {622, u"Port for an integration service", u"Порт службы интеграции",
     u"Порт служби інтеграції"},
    {623, u"Disconnect after each request",
     u"Отключаться после каждого запроса",
     u"Відключатись після кожного запиту"},
    {624,
     u"Integration service will close active connection after request to an "
     u"acquiring terminal",
     u"Служба интеграции закроет активное соединение после запроса к "
     u"эквайринговому терминалу",
     u"Служба інтеграції закриє активне підключення після запиту до "
     u"еквайрингового терміналу"},
    {630, u"Print parameters", u"Параметры печати", u"Параметри друку"},
    {631, u"Slip parameters", u"Параметры слип-чека", u"Параметри сліп-чека"},
    {632, u"Print slip", u"Печать чека на эквайринговом терминале",
     u"Друк сліп-чека на еквайринговому терміналі"},
    {633, u"Print slip on an acquiring terminal",
     u"Печатать чек на эквайринговом терминале",
     u"Друкувати сліп-чек на еквайринговому терміналі"},
    {634, u"Check width", u"Ширина чека", u"Ширина чека"},
    {635, u"Check width", u"Ширина чека", u"Ширина чека"},
    {636, u"Short slip parameters", u"Параметры краткого слип-чека",
     u"Параметри короткого сліп-чека"},
    {637, u"Print short slip", u"Печать краткого слип-чека",
     u"Друк короткого сліп-чека"},
    {638, u"Print short slip in the fiscal check",
     u"Печатать краткий слип-чек в фискальном чеке",
     u"Друкувати короткий сліп-чек у фіскальному чеці"},
    {639, u"Print short slip as comments",
     u"Распечатать слип-чек комментариями",
     u"Роздрукувати сліп-чек коментарями"},
    {640, u"Print a slip check as comments in the fiscal check",
     u"Распечатать слип-чек комментариями в фискальном чеке",
     u"Роздрукувати сліп-чек коментарями у фіскальному чеці"},
    {641, u"Slip table", u"Слип таблица", u"Сліп таблиця"},
    {642, u"Short slip table parameters",
     u"Таблица параметров короткого слип-чека",
     u"Таблиця параметрів короткого сліп-чека"},
    {650, u"Driver settings", u"Настройки драйвера", u"Налаштування драйвера"},
    {656, u"Log settings", u"Параметры журнала", u"Параметри журналу"},
    {657, u"Log enabled", u"Включить журнал", u"Увімкнути журнал"},
    {658, u"Enable or disable driver log",
     u"Включить или отключить журнал драйвера",
     u"Увімкнути або вимкнути журнал драйвера"},
    {659, u"Log path", u"Путь журнала", u"Шлях журналу"},
    {660, u"Set up a log path for driver",
     u"Настройка пути журнала для драйвера",
     u"Налаштування шляху журналу для драйвера"},
};

// Walks the rows once and fills all three language maps in the same pass, so a code present in one
// language is present in all three.
MessageTable buildMessageTable() {
    MessageTable table;
    // operator[] creates each language's map up front. Because the English map exists,
    // getMessage's fallback to "en" always finds an entry.
    auto& english = table[u"en"];
    auto& russian = table[u"ru"];
    auto& ukrainian = table[u"uk"];
    for (const MessageRow& row : messageRows) {
        // Each row adds one entry per language under the same code. Since every code in the array
        // is distinct, no row replaces another.
        english.emplace(row.code, row.english);
        russian.emplace(row.code, row.russian);
        ukrainian.emplace(row.code, row.ukrainian);
    }
    // The finished table is returned by value to initialize messageTable below.
    return table;
}

}  // namespace

// Built during static initialization of this file. A getMessage call made from another file's
// static initializer could run before this table exists, because the order across files is
// unspecified.
const MessageTable messageTable = buildMessageTable();

std::u16string getMessage(const std::u16string& language, int32_t code) {
    // The language code must match exactly. For example, "EN" or "en-US" is not a key and falls
    // back to English.
    auto chosen = messageTable.find(language);
    // This second lookup cannot fail, since buildMessageTable always creates "en", so chosen is
    // valid from here on.
    if (chosen == messageTable.end()) chosen = messageTable.find(u"en");
    // A reference to the chosen language's map; no map is copied.
    const auto& texts = chosen->second;
    auto text = texts.find(code);
    // An unknown code gives the same English text in every language. For example, code 999
    // requested in "ru" returns "Undocumented error".
    if (text == texts.end()) return u"Undocumented error";
    // The caller receives its own copy of the stored text, so changing it leaves the table
    // unchanged.
    return text->second;
}
