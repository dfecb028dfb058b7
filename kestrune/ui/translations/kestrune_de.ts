<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CKestruneDlg</name>
    <message>
        <source>Not attached</source>
        <translation>Nicht angeschlossen</translation>
    </message>
    <message>
        <source>The USB library could not start (%1), so no unit can be listed.</source>
        <translation>Die USB-Bibliothek konnte nicht starten (%1), daher kann keine Anlage aufgeführt werden.</translation>
    </message>
    <message>
        <source>%1, open</source>
        <translation>%1, geöffnet</translation>
    </message>
    <message>
        <source>%1, not attached</source>
        <translation>%1, nicht angeschlossen</translation>
    </message>
    <message>
        <source>%1  (1 person on)</source>
        <translation>%1  (1 Person dabei)</translation>
    </message>
    <message>
        <source>%1  (%2 people on)</source>
        <translation>%1  (%2 Personen dabei)</translation>
    </message>
</context>
<context>
    <name>CaptureFileDialog</name>
    <message>
        <source>Capture to file</source>
        <translation>In Datei mitschneiden</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Mitschneiden</translation>
    </message>
    <message>
        <source>Cannot capture to &quot;%1&quot;: it is not a regular file.</source>
        <translation>Mitschnitt in „%1“ nicht möglich: Es ist keine reguläre Datei.</translation>
    </message>
    <message>
        <source>&amp;Time-stamp each line</source>
        <translation>Jede Zeile mit &amp;Zeitstempel versehen</translation>
    </message>
    <message>
        <source>Writes [YYYY-MM-DD HH:MM:SS.mmm] before each received line</source>
        <translation>Schreibt [JJJJ-MM-TT HH:MM:SS.mmm] vor jede empfangene Zeile</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists.
Replace it, or add the capture to its end?</source>
        <translation>„%1“ ist bereits vorhanden.
Ersetzen oder den Mitschnitt am Ende anhängen?</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Ersetzen</translation>
    </message>
    <message>
        <source>&amp;Append</source>
        <translation>&amp;Anhängen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Local time</source>
        <translation>Ortszeit</translation>
    </message>
    <message>
        <source>UTC</source>
        <translation>UTC</translation>
    </message>
    <message>
        <source>Time since the previous line</source>
        <translation>Zeit seit der vorigen Zeile</translation>
    </message>
    <message>
        <source>Time stamps</source>
        <translation>Zeitstempel</translation>
    </message>
    <message>
        <source>Local [YYYY-MM-DD HH:MM:SS.mmm], UTC [YYYY-MM-DD HH:MM:SS.mmmZ], or the seconds since the previous line began [+SSSSS.mmm]</source>
        <translation>Ortszeit [JJJJ-MM-TT HH:MM:SS.mmm], UTC [JJJJ-MM-TT HH:MM:SS.mmmZ] oder die Sekunden seit dem Beginn der vorigen Zeile [+SSSSS.mmm]</translation>
    </message>
    <message>
        <source>Store the bytes e&amp;xactly as received</source>
        <translation>Bytes e&amp;xakt wie empfangen speichern</translation>
    </message>
    <message>
        <source>Leaves every line feed as it came; otherwise each LF is stored as CR LF</source>
        <translation>Lässt jeden Zeilenvorschub, wie er kam; sonst wird jedes LF als CR LF gespeichert</translation>
    </message>
    <message>
        <source>Capture the &amp;earlier output the site replayed too</source>
        <translation>Die vom Standort wiedergegebene &amp;frühere Ausgabe mitschneiden</translation>
    </message>
    <message>
        <source>Writes the unit&apos;s output from before this terminal was opened, as the site kept it, ahead of the live output</source>
        <translation>Schreibt die Ausgabe der Anlage von vor dem Öffnen dieses Terminals, wie der Standort sie aufbewahrt hat, vor die laufende Ausgabe</translation>
    </message>
</context>
<context>
    <name>DeviceTerminal</name>
    <message>
        <source>Stop capture</source>
        <translation>Mitschnitt beenden</translation>
    </message>
    <message>
        <source>Start capture</source>
        <translation>Mitschnitt starten</translation>
    </message>
    <message>
        <source>%1 disconnected!</source>
        <translation>%1 (getrennt!)</translation>
    </message>
    <message>
        <source>Send a file of commands</source>
        <translation>Befehlsdatei senden</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Cannot send &quot;%1&quot;: %2.</source>
        <translation>„%1“ kann nicht gesendet werden: %2.</translation>
    </message>
    <message>
        <source>Capture to &quot;%1&quot; stopped: %2.</source>
        <translation>Mitschnitt in „%1“ beendet: %2.</translation>
    </message>
    <message>
        <source>Cannot capture to &quot;%1&quot;: %2.</source>
        <translation>Mitschnitt in „%1“ nicht möglich: %2.</translation>
    </message>
    <message>
        <source>[Kestrune] Line not sent: %1.</source>
        <translation>[Kestrune] Zeile nicht gesendet: %1.</translation>
    </message>
    <message>
        <source>Compare with last s&amp;napshot...</source>
        <translation>Mit letztem &amp;Schnappschuss vergleichen...</translation>
    </message>
    <message>
        <source>Unit %1 connected again</source>
        <translation>Anlage %1 wieder verbunden</translation>
    </message>
    <message>
        <source>[Kestrune] Unit disconnected at %1.</source>
        <translation>[Kestrune] Einheit getrennt um %1.</translation>
    </message>
    <message>
        <source>[Kestrune] Unit connected again at %1.</source>
        <translation>[Kestrune] Einheit wieder verbunden um %1.</translation>
    </message>
    <message>
        <source>[Kestrune] The link to the site %1 was lost: %2.</source>
        <translation>[Kestrune] Die Verbindung zum Standort %1 ist verloren: %2.</translation>
    </message>
    <message>
        <source>[Kestrune] %1 took over the input; this terminal now watches.</source>
        <translation>[Kestrune] %1 hat die Eingabe übernommen; dieses Terminal schaut jetzt nur zu.</translation>
    </message>
    <message>
        <source>%1 took over the input</source>
        <translation>%1 hat die Eingabe übernommen</translation>
    </message>
    <message>
        <source>[Kestrune] Line refused by the site: this terminal only watches.</source>
        <translation>[Kestrune] Zeile vom Standort abgelehnt: dieses Terminal schaut nur zu.</translation>
    </message>
    <message>
        <source>[Kestrune] Line refused by the site: %1 has the input.</source>
        <translation>[Kestrune] Zeile vom Standort abgelehnt: %1 hat die Eingabe.</translation>
    </message>
    <message>
        <source>[Kestrune] The site stopped sending this unit&apos;s output here: %1. Opening it again.</source>
        <translation>[Kestrune] Der Standort sendet die Ausgabe dieser Anlage nicht mehr hierher: %1. Sie wird erneut geöffnet.</translation>
    </message>
    <message>
        <source>----- earlier output -----</source>
        <translation>----- frühere Ausgabe -----</translation>
    </message>
    <message>
        <source>[Kestrune] Take over not sent: the link to the site is down.</source>
        <translation>[Kestrune] Übernahme nicht gesendet: die Verbindung zum Standort ist unterbrochen.</translation>
    </message>
</context>
<context>
    <name>DisplayName</name>
    <message>
        <source>(unit without a name)</source>
        <translation>(Anlage ohne Namen)</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>&amp;Find:</source>
        <translation>&amp;Suchen:</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Shift+Enter, Shift+F3</source>
        <translation>Umschalt+Eingabe, Umschalt+F3</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Enter, F3</source>
        <translation>Eingabe, F3</translation>
    </message>
    <message>
        <source>Match &amp;case</source>
        <translation>&amp;Groß/klein beachten</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>Keine Treffer</translation>
    </message>
    <message>
        <source>%1 matches</source>
        <translation>%1 Treffer</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Text to find in the output; Enter goes to the next match, Shift+Enter to the previous one, Escape closes the bar</source>
        <translation>Text, der in der Ausgabe gesucht wird; Eingabe geht zum nächsten Treffer, Umschalt+Eingabe zum vorigen, Esc schließt die Leiste</translation>
    </message>
    <message>
        <source>Finds only text in the same case</source>
        <translation>Findet nur Text in derselben Groß- und Kleinschreibung</translation>
    </message>
    <message>
        <source>Close the find bar</source>
        <translation>Suchleiste schließen</translation>
    </message>
</context>
<context>
    <name>HexView</name>
    <message>
        <source>Received bytes in hex</source>
        <translation>Empfangene Bytes hexadezimal</translation>
    </message>
    <message>
        <source>&amp;Copy as hex</source>
        <translation>Als Hex &amp;kopieren</translation>
    </message>
    <message>
        <source>Copy as &amp;text</source>
        <translation>Als &amp;Text kopieren</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
</context>
<context>
    <name>LineSending</name>
    <message>
        <source>[Kestrune] Sending paused at line %1 of %2: the unit is not connected; it goes on when a unit of that name is back.</source>
        <translation>[Kestrune] Senden bei Zeile %1 von %2 angehalten: Die Anlage ist nicht verbunden; es geht weiter, sobald eine Anlage dieses Namens wieder da ist.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending goes on at line %1 of %2.</source>
        <translation>[Kestrune] Senden geht bei Zeile %1 von %2 weiter.</translation>
    </message>
    <message>
        <source>[Kestrune] Sent %1 lines.</source>
        <translation>[Kestrune] %1 Zeilen gesendet.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending cancelled: %1 of %2 lines sent.</source>
        <translation>[Kestrune] Senden abgebrochen: %1 von %2 Zeilen gesendet.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending stopped at line %1 of %2: the unit did not take it.</source>
        <translation>[Kestrune] Senden bei Zeile %1 von %2 gestoppt: Die Anlage hat sie nicht angenommen.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending stopped at line %1 of %2: its echo did not arrive within %3 s.</source>
        <translation>[Kestrune] Senden bei Zeile %1 von %2 gestoppt: Ihr Echo kam nicht innerhalb von %3 s.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending stopped at line %1 of %2: the prompt &quot;%3&quot; did not arrive within %4 s.</source>
        <translation>[Kestrune] Senden bei Zeile %1 von %2 gestoppt: Die Eingabeaufforderung „%3“ kam nicht innerhalb von %4 s.</translation>
    </message>
    <message>
        <source>[Kestrune] Sent 1 line.</source>
        <translation>[Kestrune] 1 Zeile gesendet.</translation>
    </message>
</context>
<context>
    <name>LowerLayerText</name>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>sie kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>it is larger than 1 MB</source>
        <translation>sie ist größer als 1 MB</translation>
    </message>
    <message>
        <source>it holds a zero byte, so it is not a text file</source>
        <translation>sie enthält ein Nullbyte und ist daher keine Textdatei</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>sie ist leer</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message>
        <source>device gone</source>
        <translation>Gerät nicht mehr vorhanden</translation>
    </message>
    <message>
        <source>device not responding</source>
        <translation>Gerät antwortet nicht</translation>
    </message>
    <message>
        <source>device not connected</source>
        <translation>Gerät nicht verbunden</translation>
    </message>
    <message>
        <source>invalid parameter</source>
        <translation>ungültiger Parameter</translation>
    </message>
    <message>
        <source>insufficient resources</source>
        <translation>unzureichende Ressourcen</translation>
    </message>
    <message>
        <source>operation failed</source>
        <translation>Vorgang fehlgeschlagen</translation>
    </message>
    <message>
        <source>endpoint stalled</source>
        <translation>Endpunkt blockiert</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>Ein-/Ausgabefehler</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>busy (another program or driver holds it)</source>
        <translation>belegt (ein anderes Programm oder ein Treiber hält es)</translation>
    </message>
    <message>
        <source>not supported</source>
        <translation>nicht unterstützt</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>Speicher erschöpft</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>the unit is not connected</source>
        <translation>Die Anlage ist nicht verbunden</translation>
    </message>
    <message>
        <source>the unit did not accept it in time</source>
        <translation>Die Anlage hat sie nicht rechtzeitig angenommen</translation>
    </message>
    <message>
        <source>the unit refused it</source>
        <translation>Die Anlage hat sie abgelehnt</translation>
    </message>
    <message>
        <source>the transfer failed</source>
        <translation>Die Übertragung ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>the file was deleted or moved away</source>
        <translation>die Datei wurde gelöscht oder verschoben</translation>
    </message>
    <message>
        <source>kestrune-term there did not answer within 30 s</source>
        <translation>kestrune-term hat dort nicht innerhalb von 30 s geantwortet</translation>
    </message>
    <message>
        <source>the site sent a frame for a unit it had not named</source>
        <translation>der Standort hat einen Rahmen für eine Einheit gesendet, die er nicht genannt hatte</translation>
    </message>
    <message>
        <source>the site sent a frame for a unit the desktop had not opened</source>
        <translation>der Standort hat einen Rahmen für eine Einheit gesendet, die der Desktop nicht geöffnet hatte</translation>
    </message>
    <message>
        <source>the site sent more than the desktop allowed</source>
        <translation>der Standort hat mehr gesendet, als der Desktop erlaubt hatte</translation>
    </message>
    <message>
        <source>the site sent a unit name longer than 256 bytes</source>
        <translation>der Standort hat einen Einheitennamen mit mehr als 256 Bytes gesendet</translation>
    </message>
    <message>
        <source>the site named more than 1024 units</source>
        <translation>der Standort hat mehr als 1024 Einheiten genannt</translation>
    </message>
    <message>
        <source>the site gave two units the same name</source>
        <translation>der Standort hat zwei Einheiten denselben Namen gegeben</translation>
    </message>
    <message>
        <source>the site named more than 2048 different units in this run</source>
        <translation>der Standort hat in diesem Lauf mehr als 2048 verschiedene Einheiten genannt</translation>
    </message>
    <message>
        <source>the site&apos;s units changed more than 100 times a second</source>
        <translation>die Einheiten des Standorts haben sich mehr als 100-mal pro Sekunde geändert</translation>
    </message>
    <message>
        <source>not a serial port (no character device)</source>
        <translation>keine serielle Schnittstelle (kein zeichenorientiertes Gerät)</translation>
    </message>
    <message>
        <source>the site told who is on its units more than 100 times a second</source>
        <translation>der Standort hat mehr als 100-mal pro Sekunde gemeldet, wer bei seinen Einheiten dabei ist</translation>
    </message>
    <message>
        <source>the site replayed more than 65536 bytes of a unit&apos;s earlier output</source>
        <translation>der Standort hat mehr als 65536 Bytes der früheren Ausgabe einer Einheit wiedergegeben</translation>
    </message>
    <message>
        <source>the site replayed a unit&apos;s earlier output twice for one opening</source>
        <translation>der Standort hat die frühere Ausgabe einer Einheit für eine Öffnung zweimal wiedergegeben</translation>
    </message>
</context>
<context>
    <name>OutputField</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>&amp;Find...</source>
        <translation>&amp;Suchen...</translation>
    </message>
    <message>
        <source>Show &amp;time stamps</source>
        <translation>&amp;Zeitstempel anzeigen</translation>
    </message>
    <message>
        <source>C&amp;lear output</source>
        <translation>Ausgabe &amp;leeren</translation>
    </message>
    <message>
        <source>&amp;Save output as...</source>
        <translation>Ausgabe s&amp;peichern unter...</translation>
    </message>
    <message>
        <source>Save output as</source>
        <translation>Ausgabe speichern unter</translation>
    </message>
    <message>
        <source>Cannot save the output to &quot;%1&quot;: %2.</source>
        <translation>Die Ausgabe kann nicht in „%1“ gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>Announce &amp;new text</source>
        <translation>&amp;Neuen Text ansagen</translation>
    </message>
    <message>
        <source>New text is announced</source>
        <translation>Neuer Text wird angesagt</translation>
    </message>
    <message>
        <source>New text is not announced</source>
        <translation>Neuer Text wird nicht angesagt</translation>
    </message>
    <message>
        <source>&amp;Local time</source>
        <translation>&amp;Ortszeit</translation>
    </message>
    <message>
        <source>&amp;UTC</source>
        <translation>&amp;UTC</translation>
    </message>
    <message>
        <source>&amp;Since the previous line</source>
        <translation>Seit der &amp;vorigen Zeile</translation>
    </message>
    <message>
        <source>Ti&amp;me stamps as</source>
        <translation>&amp;Format der Zeitstempel</translation>
    </message>
    <message>
        <source>Show as &amp;hex</source>
        <translation>Als He&amp;x anzeigen</translation>
    </message>
</context>
<context>
    <name>QuickCommands</name>
    <message>
        <source>Sends 1 line to the unit, paced as a file of commands</source>
        <translation>Sendet 1 Zeile an die Anlage, im Takt einer Befehlsdatei</translation>
    </message>
    <message>
        <source>Sends %1 lines to the unit, paced as a file of commands</source>
        <translation>Sendet %1 Zeilen an die Anlage, im Takt einer Befehlsdatei</translation>
    </message>
    <message>
        <source>&amp;Quick commands</source>
        <translation>&amp;Schnellbefehle</translation>
    </message>
    <message>
        <source>Quick commands</source>
        <translation>Schnellbefehle</translation>
    </message>
    <message>
        <source>Lists the quick commands; choosing one sends it</source>
        <translation>Listet die Schnellbefehle auf; ein gewählter wird gesendet</translation>
    </message>
    <message>
        <source>The settings file&apos;s quick commands for this unit</source>
        <translation>Die Schnellbefehle der Einstellungsdatei für diese Anlage</translation>
    </message>
</context>
<context>
    <name>ResourceScript</name>
    <message>
        <source>Kestrune Version %1</source>
        <translation>Kestrune Version %1</translation>
    </message>
    <message>
        <source>USB terminal for PBX units</source>
        <translation>USB-Terminal für Telefonanlagen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Connect to unit</source>
        <translation>Mit Anlage verbinden</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Send file...</source>
        <translation>Datei senden...</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Mitschneiden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>About Kestrune</source>
        <translation>Über Kestrune</translation>
    </message>
    <message>
        <source>Terminal for %1</source>
        <translation>Terminal für %1</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Anlagen</translation>
    </message>
    <message>
        <source>Opens a terminal on the selected unit</source>
        <translation>Öffnet ein Terminal zur ausgewählten Anlage</translation>
    </message>
    <message>
        <source>Ends the program and every terminal</source>
        <translation>Beendet das Programm und schließt alle Terminals</translation>
    </message>
    <message>
        <source>Line to send</source>
        <translation>Zu sendende Zeile</translation>
    </message>
    <message>
        <source>Enter sends the line to the unit; Up and Down recall the lines sent before</source>
        <translation>Eingabe sendet die Zeile an die Anlage; Auf und Ab holen zuvor gesendete Zeilen zurück</translation>
    </message>
    <message>
        <source>Sends the line to the unit</source>
        <translation>Sendet die Zeile an die Anlage</translation>
    </message>
    <message>
        <source>Sends a text file line by line</source>
        <translation>Sendet eine Textdatei Zeile für Zeile</translation>
    </message>
    <message>
        <source>Copies everything the unit sends into a file, or stops doing so</source>
        <translation>Schreibt alles, was die Anlage sendet, in eine Datei, oder hört damit auf</translation>
    </message>
    <message>
        <source>Closes this terminal</source>
        <translation>Schließt dieses Terminal</translation>
    </message>
    <message>
        <source>Unit output</source>
        <translation>Ausgabe der Anlage</translation>
    </message>
    <message>
        <source>&amp;About Kestrune...</source>
        <translation>Ü&amp;ber Kestrune...</translation>
    </message>
    <message>
        <source>Every unit seen since the program started, with its state when it is not attached or open. Connect to unit opens its terminal.</source>
        <translation>Jede Anlage, die seit dem Programmstart gesehen wurde, mit ihrem Zustand, wenn sie nicht angeschlossen oder geöffnet ist. Mit Anlage verbinden öffnet ihr Terminal.</translation>
    </message>
    <message>
        <source>What the unit sent, with the program&apos;s notices; read only. The arrows move in it, Ctrl+Shift+A silences new text</source>
        <translation>Was die Anlage gesendet hat, mit den Hinweisen des Programms; schreibgeschützt. Die Pfeiltasten bewegen sich darin, Strg+Umschalt+A schaltet die Ansage neuen Texts stumm</translation>
    </message>
</context>
<context>
    <name>SendLinesDialog</name>
    <message>
        <source>Send lines</source>
        <translation>Zeilen senden</translation>
    </message>
    <message>
        <source>Send 1 line to %1?</source>
        <translation>1 Zeile an %1 senden?</translation>
    </message>
    <message>
        <source>Send %1 lines to %2?</source>
        <translation>%1 Zeilen an %2 senden?</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... und %1 weitere</translation>
    </message>
    <message>
        <source>nothing (send at once)</source>
        <translation>nichts (sofort senden)</translation>
    </message>
    <message>
        <source>the unit&apos;s echo of the line</source>
        <translation>das Echo der Zeile von der Anlage</translation>
    </message>
    <message>
        <source>the prompt</source>
        <translation>die Eingabeaufforderung</translation>
    </message>
    <message>
        <source>a fixed delay</source>
        <translation>eine feste Wartezeit</translation>
    </message>
    <message>
        <source>for instance PBX&gt;</source>
        <translation>zum Beispiel PBX&gt;</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>After each line wait for:</source>
        <translation>Nach jeder Zeile warten auf:</translation>
    </message>
    <message>
        <source>Prompt text:</source>
        <translation>Text der Eingabeaufforderung:</translation>
    </message>
    <message>
        <source>Delay:</source>
        <translation>Wartezeit:</translation>
    </message>
    <message>
        <source>Give up waiting after:</source>
        <translation>Warten aufgeben nach:</translation>
    </message>
    <message>
        <source>Send 1 line</source>
        <translation>1 Zeile senden</translation>
    </message>
    <message>
        <source>Send %1 lines</source>
        <translation>%1 Zeilen senden</translation>
    </message>
    <message>
        <source>First lines</source>
        <translation>Erste Zeilen</translation>
    </message>
    <message>
        <source>Sends the lines to the unit one by one, at the pace chosen</source>
        <translation>Sendet die Zeilen einzeln an die Anlage, im gewählten Takt</translation>
    </message>
    <message>
        <source>Sends nothing; the input keeps its text</source>
        <translation>Sendet nichts; die Eingabe behält ihren Text</translation>
    </message>
</context>
<context>
    <name>SendProgress</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Line %1 of %2</source>
        <translation>Zeile %1 von %2</translation>
    </message>
    <message>
        <source>Line %1 of %2 (paused: unit not connected)</source>
        <translation>Zeile %1 von %2 (angehalten: Anlage nicht verbunden)</translation>
    </message>
    <message>
        <source>Lines sent</source>
        <translation>Gesendete Zeilen</translation>
    </message>
    <message>
        <source>Stops sending after the line now with the unit</source>
        <translation>Beendet das Senden nach der Zeile, die gerade übertragen wird</translation>
    </message>
</context>
<context>
    <name>SimulatorWindow</name>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>100 bytes/s</source>
        <translation>100 Byte/s</translation>
    </message>
    <message>
        <source>1 kB/s</source>
        <translation>1 kB/s</translation>
    </message>
    <message>
        <source>10 kB/s</source>
        <translation>10 kB/s</translation>
    </message>
    <message>
        <source>100 kB/s</source>
        <translation>100 kB/s</translation>
    </message>
    <message>
        <source>1.2 MB/s (full-speed USB)</source>
        <translation>1,2 MB/s (USB Full Speed)</translation>
    </message>
    <message>
        <source>As fast as possible</source>
        <translation>So schnell wie möglich</translation>
    </message>
    <message>
        <source>Simulator</source>
        <translation>Simulator</translation>
    </message>
    <message>
        <source>Plug in</source>
        <translation>Anstecken</translation>
    </message>
    <message>
        <source>Pull out</source>
        <translation>Abziehen</translation>
    </message>
    <message>
        <source>Add unit</source>
        <translation>Anlage hinzufügen</translation>
    </message>
    <message>
        <source>Add unit with same name</source>
        <translation>Anlage gleichen Namens hinzufügen</translation>
    </message>
    <message>
        <source>Stream:</source>
        <translation>Datenstrom:</translation>
    </message>
    <message>
        <source>Virtual telephone systems:</source>
        <translation>Virtuelle Telefonanlagen:</translation>
    </message>
    <message>
        <source>Type help in a terminal for the unit&apos;s commands.</source>
        <translation>Geben Sie help in einem Terminal ein, um die Befehle der Anlage zu sehen.</translation>
    </message>
    <message>
        <source>%1  - plugged in, streaming</source>
        <translation>%1  - angesteckt, sendet Datenstrom</translation>
    </message>
    <message>
        <source>%1  - plugged in</source>
        <translation>%1  - angesteckt</translation>
    </message>
    <message>
        <source>%1  - pulled out, streaming</source>
        <translation>%1  - abgezogen, sendet Datenstrom</translation>
    </message>
    <message>
        <source>%1  - pulled out</source>
        <translation>%1  - abgezogen</translation>
    </message>
    <message>
        <source>The virtual units and their state; the buttons below act on the selected one</source>
        <translation>Die virtuellen Anlagen und ihr Zustand; die Schaltflächen darunter wirken auf die ausgewählte</translation>
    </message>
    <message>
        <source>Attaches the selected unit again</source>
        <translation>Schließt die ausgewählte Anlage wieder an</translation>
    </message>
    <message>
        <source>Detaches the selected unit, as pulling its cable</source>
        <translation>Trennt die ausgewählte Anlage, als zöge man ihr Kabel</translation>
    </message>
    <message>
        <source>Adds a new unit and plugs it in</source>
        <translation>Fügt eine neue Anlage hinzu und schließt sie an</translation>
    </message>
    <message>
        <source>Adds a unit with the selected unit&apos;s name and plugs it in</source>
        <translation>Fügt eine Anlage mit dem Namen der ausgewählten hinzu und schließt sie an</translation>
    </message>
    <message>
        <source>How fast the selected unit sends numbered lines</source>
        <translation>Wie schnell die ausgewählte Anlage nummerierte Zeilen sendet</translation>
    </message>
</context>
<context>
    <name>SnapshotCompareWindow</name>
    <message>
        <source>Changes on &quot;%1&quot; since the last snapshot</source>
        <translation>Änderungen an „%1“ seit dem letzten Schnappschuss</translation>
    </message>
    <message>
        <source>Changes since the last snapshot</source>
        <translation>Änderungen seit dem letzten Schnappschuss</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>The snapshots of &quot;%1&quot; cannot be read: %2.</source>
        <translation>Die Schnappschüsse von „%1“ können nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has only one snapshot so far (in %2): nothing to compare.</source>
        <translation>„%1“ hat bisher nur einen Schnappschuss (in %2): nichts zu vergleichen.</translation>
    </message>
    <message>
        <source>No change on &quot;%1&quot; between its last two snapshots (%2 and %3).</source>
        <translation>Keine Änderung an „%1“ zwischen den letzten beiden Schnappschüssen (%2 und %3).</translation>
    </message>
</context>
<context>
    <name>TerminalStatus</name>
    <message>
        <source>Connected since %1</source>
        <translation>Verbunden seit %1</translation>
    </message>
    <message>
        <source>Disconnected since %1</source>
        <translation>Getrennt seit %1</translation>
    </message>
    <message>
        <source>  |  %1 bytes received  |  1 line sent</source>
        <translation>  |  %1 Byte empfangen  |  1 Zeile gesendet</translation>
    </message>
    <message>
        <source>  |  %1 bytes received  |  %2 lines sent</source>
        <translation>  |  %1 Byte empfangen  |  %2 Zeilen gesendet</translation>
    </message>
    <message>
        <source>
Capturing to %1 (%2 bytes)</source>
        <translation>
Mitschnitt in %1 (%2 Byte)</translation>
    </message>
    <message>
        <source>The connection, the bytes received, the lines sent and the capture file</source>
        <translation>Die Verbindung, die empfangenen Bytes, die gesendeten Zeilen und die Mitschnittdatei</translation>
    </message>
</context>
<context>
    <name>TerminalUnitSettings</name>
    <message>
        <source>[Kestrune] Settings file: %1.</source>
        <translation>[Kestrune] Einstellungsdatei: %1.</translation>
    </message>
</context>
<context>
    <name>UsbProblemMessages</name>
    <message>
        <source>%1:%2 on bus %3 device %4</source>
        <translation>%1:%2 an Bus %3, Gerät %4</translation>
    </message>
    <message>
        <source>Unit %1 cannot be opened: %2.</source>
        <translation>Anlage %1 kann nicht geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>Unit %1 cannot be opened: %2. Install the udev rule (Kestrune --udev-rule, see &quot;No unit listed?&quot; in the README), make sure you are logged in at this seat, then replug the unit.</source>
        <translation>Anlage %1 kann nicht geöffnet werden: %2. Installieren Sie die udev-Regel (Kestrune --udev-rule, siehe „No unit listed?“ in der README), melden Sie sich an diesem Arbeitsplatz an und stecken Sie die Anlage dann neu an.</translation>
    </message>
    <message>
        <source>Unit %1 cannot be opened: %2. Close the other program that uses it, or replug the unit.</source>
        <translation>Anlage %1 kann nicht geöffnet werden: %2. Schließen Sie das andere Programm, das sie verwendet, oder stecken Sie die Anlage neu an.</translation>
    </message>
    <message>
        <source>The site %1 cannot be reached: %2 (Kestrune keeps trying)</source>
        <translation>Der Standort %1 ist nicht erreichbar: %2 (Kestrune versucht es weiter)</translation>
    </message>
    <message>
        <source>The serial port %1 cannot be opened: %2</source>
        <translation>Die serielle Schnittstelle %1 kann nicht geöffnet werden: %2</translation>
    </message>
</context>
<context>
    <name>WhoIsOnBar</name>
    <message>
        <source>You have the input; nobody else is on.</source>
        <translation>Sie haben die Eingabe; sonst ist niemand dabei.</translation>
    </message>
    <message>
        <source>You have the input; also on: %1.</source>
        <translation>Sie haben die Eingabe; ebenfalls dabei: %1.</translation>
    </message>
    <message>
        <source>Watching only: nobody has the input</source>
        <translation>Nur zuschauen: niemand hat die Eingabe</translation>
    </message>
    <message>
        <source>Watching: nobody has the input</source>
        <translation>Zuschauen: niemand hat die Eingabe</translation>
    </message>
    <message>
        <source>Watching only: %1 has the input</source>
        <translation>Nur zuschauen: %1 hat die Eingabe</translation>
    </message>
    <message>
        <source>Watching: %1 has the input</source>
        <translation>Zuschauen: %1 hat die Eingabe</translation>
    </message>
    <message>
        <source>%1; also on: %2</source>
        <translation>%1; ebenfalls dabei: %2</translation>
    </message>
    <message>
        <source>Take over</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Who else is on this unit and who holds its input</source>
        <translation>Wer sonst bei dieser Anlage dabei ist und wer ihre Eingabe hat</translation>
    </message>
    <message>
        <source>Takes the input from whoever holds it; they are told, and then watch</source>
        <translation>Übernimmt die Eingabe von dem, der sie hat; er erfährt es und schaut dann zu</translation>
    </message>
</context>
</TS>
