// Made for the typography check: the French join in every language.
import QtQuick

Text {
    property string label
    property string value
    Accessible.name: label + " : " + value
}
