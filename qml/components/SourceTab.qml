import QtQuick 2.15
import QtQuick.Controls.Universal 2.15
import "../controls" as C

// One of the upgrader page's two firmware-source tabs.
C.Button {
    id: control
    width: 106
    height: 39
    checkable: true
    font.pointSize: 14
    backgroundColor: pressed ? "#0886bf" : (checked ? "#28a7e1" : "#e1e1e1")
    Universal.foreground: checked || pressed ? "#FFFFFF" : "#666666"
}
