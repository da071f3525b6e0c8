// Reading and writing the properties file; its layout is drawn in the header.
#include "host/gui/properties_storage.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "host/gui/text.h"
#include "platform/files.h"

namespace host {

// Keeps properties in a list in memory and moves them to and from an XML file. Load parses into a
// separate list and passes it to SetValue only once the whole document has proved well-formed, so
// a broken file leaves no partial result. Value and SetValue search by component and name
// together; SetValue overwrites a match, which keeps each pair in the list once. A changed value
// reaches the file only through Save.
bool PropertiesStorage::Load(std::string* error) {
  properties_.clear();
  std::string contents;
  if (!platform::ReadWholeFile(path_, &contents, error)) return false;
  QXmlStreamReader reader(QByteArray(contents.data(), static_cast<qsizetype>(contents.size())));
  std::vector<Property> read;
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement() || reader.name() != QLatin1String("property")) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute("component") || !attributes.hasAttribute("name")) continue;
    Property property;
    property.component = ToStdString(attributes.value("component").toString());
    property.name = ToStdString(attributes.value("name").toString());
    // This also moves the reader on to the property's end tag, so the loop resumes after it. Text
    // inside child elements is dropped, and a parse error met here is picked up by hasError()
    // after the loop.
    property.value = ToStdString(reader.readElementText(QXmlStreamReader::SkipChildElements));
    read.push_back(std::move(property));
  }
  if (reader.hasError()) {
    if (error != nullptr) *error = path_ + ": " + ToStdString(reader.errorString());
    return false;
  }
  // Going through SetValue settles duplicates: when the file names the same pair twice, the later
  // value wins but stays in the earlier one's place.
  for (Property& property : read) SetValue(property.component, property.name, property.value);
  return true;
}

bool PropertiesStorage::Save(std::string* error) const {
  QByteArray bytes;
  QXmlStreamWriter writer(&bytes);
  writer.setAutoFormatting(true);
  writer.setAutoFormattingIndent(2);
  writer.writeStartDocument();
  writer.writeStartElement("properties");
  for (const Property& property : properties_) {
    writer.writeStartElement("property");
    writer.writeAttribute("component", ToQString(property.component));
    writer.writeAttribute("name", ToQString(property.name));
    writer.writeCharacters(ToQString(property.value));
    writer.writeEndElement();
  }
  writer.writeEndElement();
  writer.writeEndDocument();
  // The document is complete in memory before the file is written.
  return platform::WriteWholeFile(path_, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                  error);
}

std::optional<std::string> PropertiesStorage::Value(const std::string& component,
                                                    const std::string& name) const {
  for (const Property& property : properties_) {
    if (property.component == component && property.name == name) return property.value;
  }
  return std::nullopt;
}

void PropertiesStorage::SetValue(const std::string& component, const std::string& name,
                                 const std::string& value) {
  for (Property& property : properties_) {
    if (property.component == component && property.name == name) {
      property.value = value;
      return;
    }
  }
  properties_.push_back({component, name, value});
}

}  // namespace host
