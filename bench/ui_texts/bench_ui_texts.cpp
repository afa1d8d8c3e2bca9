// Cost of a language switch: 1,000 texts bound to SharedTexts in one QML
// engine (offscreen), then the language changed; the figure is the time
// until every binding holds its new text. Goal: at most 30 ms a switch.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/texts/catalogue.h"
#include "app/ui/globals_record.h"
#include "app/ui/window_engine.h"

void qml_register_types_Kelvaran_Globals();

namespace {

using Clock = std::chrono::steady_clock;

// A QML object with `count` string properties, each bound to one text of
// SharedTexts (cycling through the table) and to the language number.
QByteArray bound_texts(int count) {
  QStringList keys;
  for (std::size_t i = 0; i < kelv::app::texts::kTextCount; ++i) {
    const auto name = kelv::app::texts::text_key_name(static_cast<kelv::app::texts::TextKey>(i));
    if (name.starts_with("SharedTexts.")) keys << QString::fromUtf8(name.substr(12).data(), name.size() - 12);
  }
  QByteArray qml = "import QtQml\nimport Kelvaran.Globals\nQtObject {\n";
  for (int i = 0; i < count; ++i) {
    qml += QStringLiteral("  property string t%1: SharedTexts.%2(Language.language)\n")
               .arg(i)
               .arg(keys[i % keys.size()])
               .toUtf8();
  }
  qml += "}\n";
  return qml;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  qml_register_types_Kelvaran_Globals();
  QQmlEngine engine;
  auto& globals = kelv::app::ui::prepare_window_engine(engine);
  constexpr int kTexts = 1000;
  QQmlComponent component(&engine);
  component.setData(bound_texts(kTexts), QUrl(QStringLiteral("qrc:/bench/Texts.qml")));
  QObject* object = component.create();
  if (object == nullptr) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  std::vector<double> runs;
  for (int round = 0; round < 20; ++round) {
    const auto t0 = Clock::now();
    globals.language().set_language(1 + round % 2);
    // Reading every property makes sure each binding was re-evaluated.
    qsizetype total = 0;
    for (int i = 0; i < kTexts; ++i) total += object->property(qPrintable(QStringLiteral("t%1").arg(i))).toString().size();
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (total == 0) return 1;
  }
  std::sort(runs.begin(), runs.end());
  std::printf("ui_texts_switch_1000_median %.2f ms\n", runs[runs.size() / 2]);
  std::printf("ui_texts_switch_1000_worst %.2f ms\n", runs.back());
  delete object;
  return 0;
}
