// Made for the typography check: a German text spaced as French is.
import QtQuick

Text {
    function tr(fr, en, de) { return de }
    text: tr("Empreinte SHA-256 :", "SHA-256 fingerprint:", "SHA-256-Fingerabdruck :")
}
