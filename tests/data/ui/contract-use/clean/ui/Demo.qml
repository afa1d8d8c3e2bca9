Item {
  Text { text: DemoTexts.title(Language.language) + Demo.count }
  property string k: "one_item"
  MouseArea { onClicked: Demo.pressed() }
  Binding {
    target: Demo
    property: "span"
    value: width
  }
  height: Demo.span
}
