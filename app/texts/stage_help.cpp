/*
 * Supplies the help text for one stage of the field screen in one of two languages, as a plain
 * lookup with no state that changes. Two constant tables, one English and one Russian, hold an
 * entry per stage in the same order, and stageHelp picks the table by language and the entry by
 * the stage's numeric value. The result is a small struct of string views into string literals, so
 * no text is copied and the views stay valid for as long as the program runs. Since the lookup
 * only reads constants, it needs no setup and calls may come in any order or from several threads.
 */
#include "app/texts/stage_help.h"

#include <array>
#include <cstddef>

namespace korvalt {

namespace {

// Both tables are indexed by FieldStage in its declared order: map, mode, course, params,
// track, play; a stage added to the enum fails to compile here until it has its help.
constexpr std::size_t kStageCount = enumCount<FieldStage>();

// An entry belongs to a stage by position alone: the short stage comments are not checked, so
// swapping two entries compiles and shows the wrong help. The Russian table follows the same
// order, and the third entry of each, index 2, is "Course" and "Курс". Numbers in the prose, such
// as the default 20 for lp % or the 3–5 anchors, are typed by hand in both languages, so a changed
// default has to be edited twice. Neighbouring literals are joined with nothing between them, so a
// piece that ends between words must keep its trailing space. Designated fields must stay in the
// order StageHelp declares them.
constexpr std::array<StageHelp, kStageCount> kEnglish{{
    // map
    StageHelp{
        .title = "Map",
        .now = "Load a raster map that fills the stage (long→long, short→short).",
        .youCan =
            "Camera — capture (mobile); File — gallery/disk; skarbo — browse the map catalog "
            "(needs internet) and load a map into the field; Server — LK login/upload/download. A "
            "new map does not archive or wipe current.jsonl. GPS Record may keep running: load a "
            "map, then return to Track or open Course (Stop still armed).",
        .next = "Course unlocks after a map is loaded. From GPS Track without a map, come here "
                "even while Record runs.",
        .back = "Track / Map / Course are allowed during Record. Mode / Play need Stop R first."},
    // mode
    StageHelp{.title = "Mode",
              .now = "Choose how course and track are built. No map required to start.",
              .youCan = "GPS — field Record (mobile) or Import (both), also without a map. Demo — "
                        "Test after map+S/F+Length; Export/Import. Own — manual pixel path after "
                        "Course. Jump to any green chip (GPS/Demo → Track, skipping Map).",
              .next = "GPS/Demo: Track is green immediately. Own: load Map, then Course (S+F), "
                      "then Track. Play needs map + S/F + Length.",
              .back = "This is the first stage — no previous chip."},
    // course
    StageHelp{
        .title = "Course",
        .now = "Place Start, Finish and Controls — or Landmarks while GPS Record runs.",
        .youCan =
            "Start / Finish / Control / Length (Demo·Own, hidden when L comes from GPS) / Params / "
            "Landmark (GPS·Record only). Tip inside last Control or Finish deletes it. Params "
            "opens the times table. During Record: entering Course from Track/Map snaps tip to "
            "your current position (or map edge if off-screen), then move the arrow manually. "
            "Landmark = square on map pixel + live GPS; repeat on the same square removes it. May "
            "overlap a printed Control on the map; must not overlap Start/Finish/other Landmarks "
            "(≥2R). S/F allowed with poor GPS (warning in status). Georef: 2 anchors = pair; 3–5 = "
            "weighted multi-anchor (⚙ max). Robust fit (⚙, default on): IRLS outliers; RANSAC at "
            "5. Ok Landmark upgrades weak anchor; another Weak expands the set.",
        .next = "Own: Track after Start and Finish. GPS/Demo: Track is already open — live arrow, "
                "colored tail and N appear once georeference exists (S/F or Landmarks). Play after "
                "map + S/F + Length.",
        .back = "Track / Map / Course during Record. Course points and Landmarks are kept."},
    // params
    StageHelp{
        .title = "Params",
        .now = "Enter course params in one table: S → controls → F.",
        .youCan =
            "Column 1 is S / KP order / F (fixed). Column 2 is printed KP code. Column 3: S is "
            "absolute clock hh:mm:ss (date from GPS); KP/F are from start, increasing. 00:00:00 = "
            "unset. Stretch lp % is a single constant in Settings (default 20) for Brownian. "
            "Scattering (.kvt): each athlete may have their own printed-KP order (default off; "
            "server may set it later). Split protocol: parser (MosMeridian, OrgeoLive, "
            "Sportident), URL, surname+name; group optional if the name is unique. Parsing runs on "
            "the server (network); the session is linked to the shared competition, and your GPS "
            "track becomes visible to its participants. Imports only when S/F and that group’s KP "
            "count match; extra KPs from other groups are ignored. Writes codes and times from "
            "start (Orgeo also Start clock), not splits/places.",
        .next = "Play when map + S/F + Length exist.",
        .back = "Back → Course. If you remove Controls, Params keeps only remaining slots."},
    // track
    StageHelp{
        .title = "Track",
        .now = "Record or import GPS, run Demo Test, or draw an Own path.",
        .youCan =
            "GPS: with map — Record and Export only; during Record only Stop R (even after "
            "Map/Course hops). Without map — Record and Import. Demo/Own: no Record/Stop — "
            "Export/Import (Demo also Test). Log = Downloads/current.jsonl. Finish cumulative "
            "freezes Record. With georeference: live arrow, trust trail, N. Top-bar ±m chip (tap → "
            "diagnostics); weak GPS asks before Record/S/F/Hunt. Tap compass to calibrate (shows "
            "magnetometer accuracy); long-press sets distance mark. ⚙: true-north (WMM "
            "declination) vs magnetic. Tail length in ⚙. S/F color = anchor origin only.",
        .next = "Without a map: Map or Course (Landmarks) during Record. Play is green when map + "
                "S/F + Length exist.",
        .back = "Track / Map / Course during Record (Stop R stays armed). Mode / Play need Stop R "
                "first."},
    // play
    StageHelp{.title = "Play",
              .now = "Show and play back track(s); share the result.",
              .youCan =
                  "Show offers only complete options (no map → no map view; no GPS points → no "
                  "distance; no compass log → no compass). Play animation needs a map track. "
                  "Off-screen runner (GPS and Demo) → border vector + meters. Settings: T_play + "
                  "speed colours, N-sec dots, runner disks. Scrubber seeks time; Start-from picks "
                  "S/KP. Compare (after protocol): group athletes alongside you — GPS or straight "
                  "legs by splits; optional speed equalize (handicap%). Tap a leg for loss vs best "
                  "+ comment. GPS fit (opt-in) locks punches. Draw (no GPS) opens Own Path.",
              .next = "This is the last stage.",
              .back = "Tap Track or any green chip."},
}};

// Stage names are translated except Play, which stays as on the toolbar chip.
constexpr std::array<StageHelp, kStageCount> kRussian{{
    // map
    StageHelp{
        .title = "Карта",
        .now = "Загрузите растровую карту (большая сторона → большая сторона экрана).",
        .youCan = "Camera — снимок (мобильный); File — галерея/диск; skarbo — каталог карт (нужен "
                  "интернет) и загрузка карты в поле; Server — вход в ЛК / upload / download. "
                  "Новая карта не архивирует и не стирает current.jsonl. GPS Record может идти: "
                  "загрузите карту и вернитесь на Track или откройте Course (кнопка Stop).",
        .next = "Course открывается после загрузки карты. С Track GPS без карты — сюда, в том "
                "числе во время Record.",
        .back = "Track / Map / Course можно во время Record. Mode / Play — сначала Stop R."},
    // mode
    StageHelp{
        .title = "Режим",
        .now = "Выберите, как строить курс и трек. Карта для старта не нужна.",
        .youCan = "GPS — Record на телефоне или Import, в том числе без карты. Demo — Test после "
                  "карта+S/F+Length; Export/Import. Own — ручной pixel-путь после Course. Можно "
                  "прыгнуть на любой зелёный чип (GPS/Demo → Track, минуя Map).",
        .next = "GPS/Demo: Track сразу зелёный. Own: сначала Map, затем Course (S+F), затем Track. "
                "Play — когда есть карта + S/F + Length.",
        .back = "Это первый этап — предыдущего чипа нет."},
    // course
    StageHelp{
        .title = "Курс",
        .now = "Ставьте Старт, Финиш и КП — или ориентиры (Landmark) во время GPS Record.",
        .youCan = "Start / Finish / Control / Length (Demo·Own, скрыта если L с GPS) / Params / "
                  "Landmark (только GPS·Record). Повтор по последнему КП или Финишу — удаление. "
                  "Params — таблица времён. Во время Record: вход в Course с Track/Map ставит "
                  "стрелку на текущую позицию (или у края карты, если вы off-map), дальше — "
                  "вручную. Landmark = квадрат на пикселе карты + GPS; повтор по тому же квадрату "
                  "— снять. Можно на нарисованный КП на карте; нельзя на Start/Finish/другой "
                  "Landmark (≥2R). S/F можно при плохом GPS (предупреждение в статусе). Привязка: "
                  "2 якоря — пара; 3–5 — multi-anchor (⚙ max). Robust fit (⚙, по умолчанию): IRLS "
                  "выбросов; RANSAC при 5. Ok-ориентир заменяет слабый; ещё Weak расширяет набор.",
        .next = "Own: Track после Старта и Финиша. GPS/Demo: Track уже доступен — «я», цветной "
                "хвост и N появятся при привязке (S/F или ориентиры). Play — карта + S/F + Length.",
        .back = "Track / Map / Course во время Record. Точки курса и ориентиры сохраняются."},
    // params
    StageHelp{
        .title = "Параметры",
        .now = "Таблица параметров: S → КП → F.",
        .youCan =
            "1-й столбец — S / порядковый номер КП / F (нельзя менять). 2-й — фактический номер "
            "КП. 3-й: у S абсолютное время чч:мм:сс (дата с GPS-трека), у КП/F — от старта, по "
            "возрастанию. 00:00:00 — не задано. Удлинение lp % — одна константа в ⚙ (по умолчанию "
            "20) для Brownian. Рассеивание в .kvt: у каждого свой порядок фактических КП (по "
            "умолчанию выкл.; сервер может включить позже). Протокол: парсер (MosMeridian, "
            "OrgeoLive, Sportident), ссылка, Фамилия+имя; группа необязательна, если имя "
            "однозначно. Разбор идёт на сервере (нужна сеть); сессия привязывается к общему "
            "соревнованию, и ваш GPS-трек будет виден его участникам. Импорт только при совпадении "
            "S/F и числа КП этой группы; лишние КП других групп не берутся. Пишутся коды и время "
            "от старта (у Orgeo ещё часы старта), не сплиты и не места.",
        .next = "Play, когда есть карта + S/F + Length.",
        .back = "Back → Course. Если убрали КП, Params оставит только оставшиеся слоты."},
    // track
    StageHelp{
        .title = "Трек",
        .now = "Запись или импорт GPS, Demo Test или ручной путь Own.",
        .youCan =
            "GPS: с картой — только Record и Export; во время Record только Stop R (в т.ч. после "
            "Map/Course). Без карты — Record и Import. Demo/Own: без Record/Stop — Export/Import "
            "(у Demo ещё Test). Лог = Загрузки/current.jsonl. Кумулятив финиша замораживает "
            "Record. При привязке: «я», хвост, N. Вверху чип ±м (tap → диагностика); при слабом "
            "GPS — подтверждение перед Record/S/F/Hunt. Tap по компасу — калибровка (точность "
            "магнитометра); long-press — метка дистанции. ⚙: истинный север (склонение WMM) или "
            "магнитный. Длина хвоста в ⚙. Цвет S/F — только происхождение якоря.",
        .next = "Без карты — Map или Course (ориентиры) во время Record. Play зелёный, когда есть "
                "карта + S/F + Length.",
        .back = "Track / Map / Course во время Record (Stop R). Mode / Play — сначала Stop R."},
    // play
    StageHelp{.title = "Play",
              .now = "Показ и воспроизведение трек(ов); Share.",
              .youCan =
                  "Show только полные варианты (нет карты — нет вида на карте; нет GPS-точек — нет "
                  "дистанции; нет лога компаса — нет компаса). Анимация Play нужна карта с треком. "
                  "Уход за край (GPS и Demo) → вектор и метры. Settings: T_play + цвет скорости, "
                  "точки каждые N с, диски бегунов. Ползунок ищет время; «Старт с» — S/КП. Compare "
                  "(после протокола): участники рядом — GPS или прямые по сплитам; опция уравнять "
                  "скорость (handicap%). Tap по перегону — потеря vs лучший + комментарий. "
                  "Подгонка GPS (opt-in) — lock на КП. Нарисовать (без GPS) открывает Own Path.",
              .next = "Это последний этап.",
              .back = "Track или любой зелёный чип."},
}};

}  // namespace

// Returns by value, yet copies only five pointer-and-length pairs, so the caller has nothing to
// free and may keep a view after the struct is gone. A language switch does not reach a StageHelp
// already fetched: the caller has to ask again with the new `lang`. For example, the map stage
// gives the title "Map" for English and "Карта" for `ru`, with the other four fields taken from
// the same entry, so one result never mixes languages.
StageHelp stageHelp(FieldStage stage, HelpLang lang) {
    // The reference binds straight to the chosen table instead of copying the whole array. That
    // works because both tables have the same type, element count included; arrays of different
    // lengths could not be the two arms of this conditional. The test is for `ru` alone, so a
    // `lang` value that matches no enumerator falls to English and needs no check of its own.
    const auto& table = lang == HelpLang::ru ? kRussian : kEnglish;
    // The cast relies on the enumerators running from 0 without gaps, in table order. Being
    // unsigned, the index needs only the upper bound tested below: a stage holding -1 turns into
    // the largest size_t and fails the same `<` test as one that is too big. With the six stages
    // listed above, 5 reads the "Play" entry, while 6 and -1 both end at index 0, "Map". The test
    // has to come before the subscript, as operator[] on an array does not promise any range
    // check.
    const auto index = static_cast<std::size_t>(stage);
    // An out-of-range value (a cast from damaged data) shows the first stage's help rather than
    // reading past the table.
    return table[index < table.size() ? index : 0];
}

}  // namespace korvalt
