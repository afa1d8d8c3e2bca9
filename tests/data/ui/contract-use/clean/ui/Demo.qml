Item {
  Text { text: DemoTexts.title(Language.language) + Demo.count }
  property string k: "one_item"
  MouseArea { onClicked: Demo.pressed() }
}
