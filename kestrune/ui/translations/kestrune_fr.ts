<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CKestruneDlg</name>
    <message>
        <source>Not attached</source>
        <translation>Non branchée</translation>
    </message>
    <message>
        <source>The USB library could not start (%1), so no unit can be listed.</source>
        <translation>La bibliothèque USB n&apos;a pas pu démarrer (%1) : aucune unité ne peut être listée.</translation>
    </message>
    <message>
        <source>%1, open</source>
        <translation>%1, ouverte</translation>
    </message>
    <message>
        <source>%1, not attached</source>
        <translation>%1, non branchée</translation>
    </message>
    <message>
        <source>%1  (1 person on)</source>
        <translation>%1  (1 personne connectée)</translation>
    </message>
    <message>
        <source>%1  (%2 people on)</source>
        <translation>%1  (%2 personnes connectées)</translation>
    </message>
</context>
<context>
    <name>CaptureFileDialog</name>
    <message>
        <source>Capture to file</source>
        <translation>Capturer dans un fichier</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Capturer</translation>
    </message>
    <message>
        <source>Cannot capture to &quot;%1&quot;: it is not a regular file.</source>
        <translation>Impossible de capturer dans « %1 » : ce n&apos;est pas un fichier ordinaire.</translation>
    </message>
    <message>
        <source>&amp;Time-stamp each line</source>
        <translation>&amp;Horodater chaque ligne</translation>
    </message>
    <message>
        <source>Writes [YYYY-MM-DD HH:MM:SS.mmm] before each received line</source>
        <translation>Écrit [AAAA-MM-JJ HH:MM:SS.mmm] avant chaque ligne reçue</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists.
Replace it, or add the capture to its end?</source>
        <translation>« %1 » existe déjà.
Le remplacer, ou ajouter la capture à la fin ?</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Remplacer</translation>
    </message>
    <message>
        <source>&amp;Append</source>
        <translation>&amp;Ajouter à la fin</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Local time</source>
        <translation>Heure locale</translation>
    </message>
    <message>
        <source>UTC</source>
        <translation>UTC</translation>
    </message>
    <message>
        <source>Time since the previous line</source>
        <translation>Temps depuis la ligne précédente</translation>
    </message>
    <message>
        <source>Time stamps</source>
        <translation>Horodatage</translation>
    </message>
    <message>
        <source>Local [YYYY-MM-DD HH:MM:SS.mmm], UTC [YYYY-MM-DD HH:MM:SS.mmmZ], or the seconds since the previous line began [+SSSSS.mmm]</source>
        <translation>Locale [AAAA-MM-JJ HH:MM:SS.mmm], UTC [AAAA-MM-JJ HH:MM:SS.mmmZ], ou les secondes depuis le début de la ligne précédente [+SSSSS.mmm]</translation>
    </message>
    <message>
        <source>Store the bytes e&amp;xactly as received</source>
        <translation>Enregistrer les octets e&amp;xactement tels que reçus</translation>
    </message>
    <message>
        <source>Leaves every line feed as it came; otherwise each LF is stored as CR LF</source>
        <translation>Laisse chaque saut de ligne tel qu&apos;il est arrivé ; sinon chaque LF est enregistré en CR LF</translation>
    </message>
    <message>
        <source>Capture the &amp;earlier output the site replayed too</source>
        <translation>Capturer aussi la sortie &amp;antérieure rejouée par le site</translation>
    </message>
    <message>
        <source>Writes the unit&apos;s output from before this terminal was opened, as the site kept it, ahead of the live output</source>
        <translation>Écrit la sortie de l&apos;unité d&apos;avant l&apos;ouverture de ce terminal, telle que le site l&apos;a gardée, avant la sortie en direct</translation>
    </message>
</context>
<context>
    <name>DeviceTerminal</name>
    <message>
        <source>Stop capture</source>
        <translation>Arrêter la capture</translation>
    </message>
    <message>
        <source>Start capture</source>
        <translation>Reprendre la capture</translation>
    </message>
    <message>
        <source>%1 disconnected!</source>
        <translation>%1 (déconnecté !)</translation>
    </message>
    <message>
        <source>Send a file of commands</source>
        <translation>Envoyer un fichier de commandes</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Cannot send &quot;%1&quot;: %2.</source>
        <translation>Impossible d&apos;envoyer « %1 » : %2.</translation>
    </message>
    <message>
        <source>Capture to &quot;%1&quot; stopped: %2.</source>
        <translation>Capture dans « %1 » arrêtée : %2.</translation>
    </message>
    <message>
        <source>Cannot capture to &quot;%1&quot;: %2.</source>
        <translation>Impossible de capturer dans « %1 » : %2.</translation>
    </message>
    <message>
        <source>[Kestrune] Line not sent: %1.</source>
        <translation>[Kestrune] Ligne non envoyée : %1.</translation>
    </message>
    <message>
        <source>Compare with last s&amp;napshot...</source>
        <translation>Comparer avec le dernier &amp;instantané...</translation>
    </message>
    <message>
        <source>Unit %1 connected again</source>
        <translation>Unité %1 de nouveau connectée</translation>
    </message>
    <message>
        <source>[Kestrune] Unit disconnected at %1.</source>
        <translation>[Kestrune] Unité déconnectée à %1.</translation>
    </message>
    <message>
        <source>[Kestrune] Unit connected again at %1.</source>
        <translation>[Kestrune] Unité reconnectée à %1.</translation>
    </message>
    <message>
        <source>[Kestrune] The link to the site %1 was lost: %2.</source>
        <translation>[Kestrune] La liaison avec le site %1 est perdue : %2.</translation>
    </message>
    <message>
        <source>[Kestrune] %1 took over the input; this terminal now watches.</source>
        <translation>[Kestrune] %1 a pris la main sur la saisie ; ce terminal ne fait plus que regarder.</translation>
    </message>
    <message>
        <source>%1 took over the input</source>
        <translation>%1 a pris la main sur la saisie</translation>
    </message>
    <message>
        <source>[Kestrune] Line refused by the site: this terminal only watches.</source>
        <translation>[Kestrune] Ligne refusée par le site : ce terminal ne fait que regarder.</translation>
    </message>
    <message>
        <source>[Kestrune] Line refused by the site: %1 has the input.</source>
        <translation>[Kestrune] Ligne refusée par le site : %1 a la main sur la saisie.</translation>
    </message>
    <message>
        <source>[Kestrune] The site stopped sending this unit&apos;s output here: %1. Opening it again.</source>
        <translation>[Kestrune] Le site a cessé d&apos;envoyer ici la sortie de cette unité : %1. Nouvelle ouverture.</translation>
    </message>
    <message>
        <source>----- earlier output -----</source>
        <translation>----- sortie antérieure -----</translation>
    </message>
    <message>
        <source>[Kestrune] Take over not sent: the link to the site is down.</source>
        <translation>[Kestrune] Prise de main non envoyée : la liaison avec le site est coupée.</translation>
    </message>
</context>
<context>
    <name>DisplayName</name>
    <message>
        <source>(unit without a name)</source>
        <translation>(unité sans nom)</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>&amp;Find:</source>
        <translation>&amp;Rechercher :</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Shift+Enter, Shift+F3</source>
        <translation>Maj+Entrée, Maj+F3</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Enter, F3</source>
        <translation>Entrée, F3</translation>
    </message>
    <message>
        <source>Match &amp;case</source>
        <translation>Respecter la &amp;casse</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Échap</translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>Aucun résultat</translation>
    </message>
    <message>
        <source>%1 matches</source>
        <translation>%1 résultats</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>Text to find in the output; Enter goes to the next match, Shift+Enter to the previous one, Escape closes the bar</source>
        <translation>Texte à rechercher dans la sortie ; Entrée va au résultat suivant, Maj+Entrée au précédent, Échap ferme la barre</translation>
    </message>
    <message>
        <source>Finds only text in the same case</source>
        <translation>Ne trouve que le texte de même casse</translation>
    </message>
    <message>
        <source>Close the find bar</source>
        <translation>Fermer la barre de recherche</translation>
    </message>
</context>
<context>
    <name>HexView</name>
    <message>
        <source>Received bytes in hex</source>
        <translation>Octets reçus en hexadécimal</translation>
    </message>
    <message>
        <source>&amp;Copy as hex</source>
        <translation>&amp;Copier en hexadécimal</translation>
    </message>
    <message>
        <source>Copy as &amp;text</source>
        <translation>Copier en &amp;texte</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Tout sélectionner</translation>
    </message>
</context>
<context>
    <name>LineSending</name>
    <message>
        <source>[Kestrune] Sending paused at line %1 of %2: the unit is not connected; it goes on when a unit of that name is back.</source>
        <translation>[Kestrune] Envoi suspendu à la ligne %1 sur %2 : l&apos;unité n&apos;est pas connectée ; il reprendra dès qu&apos;une unité de ce nom sera de retour.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending goes on at line %1 of %2.</source>
        <translation>[Kestrune] L&apos;envoi reprend à la ligne %1 sur %2.</translation>
    </message>
    <message>
        <source>[Kestrune] Sent %1 lines.</source>
        <translation>[Kestrune] %1 lignes envoyées.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending cancelled: %1 of %2 lines sent.</source>
        <translation>[Kestrune] Envoi annulé : %1 lignes envoyées sur %2.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending stopped at line %1 of %2: the unit did not take it.</source>
        <translation>[Kestrune] Envoi arrêté à la ligne %1 sur %2 : l&apos;unité ne l&apos;a pas acceptée.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending stopped at line %1 of %2: its echo did not arrive within %3 s.</source>
        <translation>[Kestrune] Envoi arrêté à la ligne %1 sur %2 : son écho n&apos;est pas arrivé dans les %3 s.</translation>
    </message>
    <message>
        <source>[Kestrune] Sending stopped at line %1 of %2: the prompt &quot;%3&quot; did not arrive within %4 s.</source>
        <translation>[Kestrune] Envoi arrêté à la ligne %1 sur %2 : l&apos;invite « %3 » n&apos;est pas arrivée dans les %4 s.</translation>
    </message>
    <message>
        <source>[Kestrune] Sent 1 line.</source>
        <translation>[Kestrune] 1 ligne envoyée.</translation>
    </message>
</context>
<context>
    <name>LowerLayerText</name>
    <message>
        <source>it is not a regular file</source>
        <translation>ce n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>il ne peut pas être lu</translation>
    </message>
    <message>
        <source>it is larger than 1 MB</source>
        <translation>il dépasse 1 Mo</translation>
    </message>
    <message>
        <source>it holds a zero byte, so it is not a text file</source>
        <translation>il contient un octet nul, ce n&apos;est donc pas un fichier texte</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>il est vide</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>délai dépassé</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>introuvable</translation>
    </message>
    <message>
        <source>device gone</source>
        <translation>périphérique disparu</translation>
    </message>
    <message>
        <source>device not responding</source>
        <translation>le périphérique ne répond pas</translation>
    </message>
    <message>
        <source>device not connected</source>
        <translation>périphérique non connecté</translation>
    </message>
    <message>
        <source>invalid parameter</source>
        <translation>paramètre non valide</translation>
    </message>
    <message>
        <source>insufficient resources</source>
        <translation>ressources insuffisantes</translation>
    </message>
    <message>
        <source>operation failed</source>
        <translation>échec de l&apos;opération</translation>
    </message>
    <message>
        <source>endpoint stalled</source>
        <translation>point de terminaison bloqué</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>erreur d&apos;entrée/sortie</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>permission refusée</translation>
    </message>
    <message>
        <source>busy (another program or driver holds it)</source>
        <translation>occupé (un autre programme ou pilote le détient)</translation>
    </message>
    <message>
        <source>not supported</source>
        <translation>non pris en charge</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>mémoire insuffisante</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>erreur inconnue</translation>
    </message>
    <message>
        <source>the unit is not connected</source>
        <translation>l&apos;unité n&apos;est pas connectée</translation>
    </message>
    <message>
        <source>the unit did not accept it in time</source>
        <translation>l&apos;unité ne l&apos;a pas acceptée à temps</translation>
    </message>
    <message>
        <source>the unit refused it</source>
        <translation>l&apos;unité l&apos;a refusée</translation>
    </message>
    <message>
        <source>the transfer failed</source>
        <translation>le transfert a échoué</translation>
    </message>
    <message>
        <source>the file was deleted or moved away</source>
        <translation>le fichier a été supprimé ou déplacé</translation>
    </message>
    <message>
        <source>kestrune-term there did not answer within 30 s</source>
        <translation>kestrune-term n&apos;a pas répondu sur place dans les 30 s</translation>
    </message>
    <message>
        <source>the site sent a frame for a unit it had not named</source>
        <translation>le site a envoyé une trame pour une unité qu&apos;il n&apos;avait pas annoncée</translation>
    </message>
    <message>
        <source>the site sent a frame for a unit the desktop had not opened</source>
        <translation>le site a envoyé une trame pour une unité que le poste n&apos;avait pas ouverte</translation>
    </message>
    <message>
        <source>the site sent more than the desktop allowed</source>
        <translation>le site a envoyé plus que le poste ne l&apos;autorisait</translation>
    </message>
    <message>
        <source>the site sent a unit name longer than 256 bytes</source>
        <translation>le site a envoyé un nom d&apos;unité de plus de 256 octets</translation>
    </message>
    <message>
        <source>the site named more than 1024 units</source>
        <translation>le site a annoncé plus de 1024 unités</translation>
    </message>
    <message>
        <source>the site gave two units the same name</source>
        <translation>le site a donné le même nom à deux unités</translation>
    </message>
    <message>
        <source>the site named more than 2048 different units in this run</source>
        <translation>le site a annoncé plus de 2048 unités différentes pendant cette exécution</translation>
    </message>
    <message>
        <source>the site&apos;s units changed more than 100 times a second</source>
        <translation>les unités du site ont changé plus de 100 fois par seconde</translation>
    </message>
    <message>
        <source>not a serial port (no character device)</source>
        <translation>ce n&apos;est pas un port série (pas un périphérique caractère)</translation>
    </message>
    <message>
        <source>the site told who is on its units more than 100 times a second</source>
        <translation>le site a signalé plus de 100 fois par seconde qui est connecté à ses unités</translation>
    </message>
    <message>
        <source>the site replayed more than 65536 bytes of a unit&apos;s earlier output</source>
        <translation>le site a rejoué plus de 65536 octets de la sortie antérieure d&apos;une unité</translation>
    </message>
    <message>
        <source>the site replayed a unit&apos;s earlier output twice for one opening</source>
        <translation>le site a rejoué deux fois la sortie antérieure d&apos;une unité pour une même ouverture</translation>
    </message>
</context>
<context>
    <name>OutputField</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copier</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Tout sélectionner</translation>
    </message>
    <message>
        <source>&amp;Find...</source>
        <translation>&amp;Rechercher...</translation>
    </message>
    <message>
        <source>Show &amp;time stamps</source>
        <translation>Afficher l&apos;&amp;horodatage</translation>
    </message>
    <message>
        <source>C&amp;lear output</source>
        <translation>&amp;Effacer la sortie</translation>
    </message>
    <message>
        <source>&amp;Save output as...</source>
        <translation>Enregistrer la &amp;sortie sous...</translation>
    </message>
    <message>
        <source>Save output as</source>
        <translation>Enregistrer la sortie sous</translation>
    </message>
    <message>
        <source>Cannot save the output to &quot;%1&quot;: %2.</source>
        <translation>Impossible d&apos;enregistrer la sortie dans « %1 » : %2.</translation>
    </message>
    <message>
        <source>Announce &amp;new text</source>
        <translation>Annoncer le &amp;nouveau texte</translation>
    </message>
    <message>
        <source>New text is announced</source>
        <translation>Le nouveau texte est annoncé</translation>
    </message>
    <message>
        <source>New text is not announced</source>
        <translation>Le nouveau texte n&apos;est plus annoncé</translation>
    </message>
    <message>
        <source>&amp;Local time</source>
        <translation>Heure &amp;locale</translation>
    </message>
    <message>
        <source>&amp;UTC</source>
        <translation>&amp;UTC</translation>
    </message>
    <message>
        <source>&amp;Since the previous line</source>
        <translation>Depuis la ligne &amp;précédente</translation>
    </message>
    <message>
        <source>Ti&amp;me stamps as</source>
        <translation>H&amp;orodatage en</translation>
    </message>
    <message>
        <source>Show as &amp;hex</source>
        <translation>Afficher en he&amp;xadécimal</translation>
    </message>
</context>
<context>
    <name>QuickCommands</name>
    <message>
        <source>Sends 1 line to the unit, paced as a file of commands</source>
        <translation>Envoie 1 ligne à l&apos;unité, au rythme d&apos;un fichier de commandes</translation>
    </message>
    <message>
        <source>Sends %1 lines to the unit, paced as a file of commands</source>
        <translation>Envoie %1 lignes à l&apos;unité, au rythme d&apos;un fichier de commandes</translation>
    </message>
    <message>
        <source>&amp;Quick commands</source>
        <translation>Commandes &amp;rapides</translation>
    </message>
    <message>
        <source>Quick commands</source>
        <translation>Commandes rapides</translation>
    </message>
    <message>
        <source>Lists the quick commands; choosing one sends it</source>
        <translation>Liste les commandes rapides ; celle choisie est envoyée</translation>
    </message>
    <message>
        <source>The settings file&apos;s quick commands for this unit</source>
        <translation>Les commandes rapides du fichier de réglages pour cette unité</translation>
    </message>
</context>
<context>
    <name>ResourceScript</name>
    <message>
        <source>Kestrune Version %1</source>
        <translation>Kestrune version %1</translation>
    </message>
    <message>
        <source>USB terminal for PBX units</source>
        <translation>Terminal USB pour PABX</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Connect to unit</source>
        <translation>Se connecter à l&apos;unité</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Send file...</source>
        <translation>Envoyer un fichier...</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Capturer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>About Kestrune</source>
        <translation>À propos de Kestrune</translation>
    </message>
    <message>
        <source>Terminal for %1</source>
        <translation>Terminal pour %1</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Unités</translation>
    </message>
    <message>
        <source>Opens a terminal on the selected unit</source>
        <translation>Ouvre un terminal sur l&apos;unité sélectionnée</translation>
    </message>
    <message>
        <source>Ends the program and every terminal</source>
        <translation>Quitte le programme et ferme tous les terminaux</translation>
    </message>
    <message>
        <source>Line to send</source>
        <translation>Ligne à envoyer</translation>
    </message>
    <message>
        <source>Enter sends the line to the unit; Up and Down recall the lines sent before</source>
        <translation>Entrée envoie la ligne à l&apos;unité ; Haut et Bas rappellent les lignes déjà envoyées</translation>
    </message>
    <message>
        <source>Sends the line to the unit</source>
        <translation>Envoie la ligne à l&apos;unité</translation>
    </message>
    <message>
        <source>Sends a text file line by line</source>
        <translation>Envoie un fichier texte ligne par ligne</translation>
    </message>
    <message>
        <source>Copies everything the unit sends into a file, or stops doing so</source>
        <translation>Copie dans un fichier tout ce que l&apos;unité envoie, ou arrête de le faire</translation>
    </message>
    <message>
        <source>Closes this terminal</source>
        <translation>Ferme ce terminal</translation>
    </message>
    <message>
        <source>Unit output</source>
        <translation>Sortie de l&apos;unité</translation>
    </message>
    <message>
        <source>&amp;About Kestrune...</source>
        <translation>À &amp;propos de Kestrune...</translation>
    </message>
    <message>
        <source>Every unit seen since the program started, with its state when it is not attached or open. Connect to unit opens its terminal.</source>
        <translation>Toutes les unités vues depuis le démarrage du programme, avec leur état quand elles ne sont pas branchées ou sont ouvertes. Se connecter à l&apos;unité ouvre son terminal.</translation>
    </message>
    <message>
        <source>What the unit sent, with the program&apos;s notices; read only. The arrows move in it, Ctrl+Shift+A silences new text</source>
        <translation>Ce que l&apos;unité a envoyé, avec les avis du programme ; lecture seule. Les flèches s&apos;y déplacent, Ctrl+Maj+A fait taire le nouveau texte</translation>
    </message>
</context>
<context>
    <name>SendLinesDialog</name>
    <message>
        <source>Send lines</source>
        <translation>Envoyer des lignes</translation>
    </message>
    <message>
        <source>Send 1 line to %1?</source>
        <translation>Envoyer 1 ligne à %1 ?</translation>
    </message>
    <message>
        <source>Send %1 lines to %2?</source>
        <translation>Envoyer %1 lignes à %2 ?</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... et %1 de plus</translation>
    </message>
    <message>
        <source>nothing (send at once)</source>
        <translation>rien (envoyer tout de suite)</translation>
    </message>
    <message>
        <source>the unit&apos;s echo of the line</source>
        <translation>l&apos;écho de la ligne par l&apos;unité</translation>
    </message>
    <message>
        <source>the prompt</source>
        <translation>l&apos;invite</translation>
    </message>
    <message>
        <source>a fixed delay</source>
        <translation>un délai fixe</translation>
    </message>
    <message>
        <source>for instance PBX&gt;</source>
        <translation>par exemple PBX&gt;</translation>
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
        <translation>Après chaque ligne, attendre :</translation>
    </message>
    <message>
        <source>Prompt text:</source>
        <translation>Texte de l&apos;invite :</translation>
    </message>
    <message>
        <source>Delay:</source>
        <translation>Délai :</translation>
    </message>
    <message>
        <source>Give up waiting after:</source>
        <translation>Abandonner l&apos;attente après :</translation>
    </message>
    <message>
        <source>Send 1 line</source>
        <translation>Envoyer 1 ligne</translation>
    </message>
    <message>
        <source>Send %1 lines</source>
        <translation>Envoyer %1 lignes</translation>
    </message>
    <message>
        <source>First lines</source>
        <translation>Premières lignes</translation>
    </message>
    <message>
        <source>Sends the lines to the unit one by one, at the pace chosen</source>
        <translation>Envoie les lignes à l&apos;unité une par une, au rythme choisi</translation>
    </message>
    <message>
        <source>Sends nothing; the input keeps its text</source>
        <translation>N&apos;envoie rien ; la saisie garde son texte</translation>
    </message>
</context>
<context>
    <name>SendProgress</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Line %1 of %2</source>
        <translation>Ligne %1 sur %2</translation>
    </message>
    <message>
        <source>Line %1 of %2 (paused: unit not connected)</source>
        <translation>Ligne %1 sur %2 (en pause : unité non connectée)</translation>
    </message>
    <message>
        <source>Lines sent</source>
        <translation>Lignes envoyées</translation>
    </message>
    <message>
        <source>Stops sending after the line now with the unit</source>
        <translation>Arrête l&apos;envoi après la ligne en cours de transmission</translation>
    </message>
</context>
<context>
    <name>SimulatorWindow</name>
    <message>
        <source>Off</source>
        <translation>Arrêté</translation>
    </message>
    <message>
        <source>100 bytes/s</source>
        <translation>100 octets/s</translation>
    </message>
    <message>
        <source>1 kB/s</source>
        <translation>1 ko/s</translation>
    </message>
    <message>
        <source>10 kB/s</source>
        <translation>10 ko/s</translation>
    </message>
    <message>
        <source>100 kB/s</source>
        <translation>100 ko/s</translation>
    </message>
    <message>
        <source>1.2 MB/s (full-speed USB)</source>
        <translation>1,2 Mo/s (USB pleine vitesse)</translation>
    </message>
    <message>
        <source>As fast as possible</source>
        <translation>Aussi vite que possible</translation>
    </message>
    <message>
        <source>Simulator</source>
        <translation>Simulateur</translation>
    </message>
    <message>
        <source>Plug in</source>
        <translation>Brancher</translation>
    </message>
    <message>
        <source>Pull out</source>
        <translation>Débrancher</translation>
    </message>
    <message>
        <source>Add unit</source>
        <translation>Ajouter une unité</translation>
    </message>
    <message>
        <source>Add unit with same name</source>
        <translation>Ajouter une unité du même nom</translation>
    </message>
    <message>
        <source>Stream:</source>
        <translation>Flux :</translation>
    </message>
    <message>
        <source>Virtual telephone systems:</source>
        <translation>Systèmes téléphoniques virtuels :</translation>
    </message>
    <message>
        <source>Type help in a terminal for the unit&apos;s commands.</source>
        <translation>Tapez help dans un terminal pour voir les commandes de l&apos;unité.</translation>
    </message>
    <message>
        <source>%1  - plugged in, streaming</source>
        <translation>%1  - branchée, flux en cours</translation>
    </message>
    <message>
        <source>%1  - plugged in</source>
        <translation>%1  - branchée</translation>
    </message>
    <message>
        <source>%1  - pulled out, streaming</source>
        <translation>%1  - débranchée, flux en cours</translation>
    </message>
    <message>
        <source>%1  - pulled out</source>
        <translation>%1  - débranchée</translation>
    </message>
    <message>
        <source>The virtual units and their state; the buttons below act on the selected one</source>
        <translation>Les unités virtuelles et leur état ; les boutons ci-dessous agissent sur celle qui est sélectionnée</translation>
    </message>
    <message>
        <source>Attaches the selected unit again</source>
        <translation>Rebranche l&apos;unité sélectionnée</translation>
    </message>
    <message>
        <source>Detaches the selected unit, as pulling its cable</source>
        <translation>Débranche l&apos;unité sélectionnée, comme si l&apos;on tirait son câble</translation>
    </message>
    <message>
        <source>Adds a new unit and plugs it in</source>
        <translation>Ajoute une nouvelle unité et la branche</translation>
    </message>
    <message>
        <source>Adds a unit with the selected unit&apos;s name and plugs it in</source>
        <translation>Ajoute une unité du nom de l&apos;unité sélectionnée et la branche</translation>
    </message>
    <message>
        <source>How fast the selected unit sends numbered lines</source>
        <translation>À quel débit l&apos;unité sélectionnée envoie des lignes numérotées</translation>
    </message>
</context>
<context>
    <name>SnapshotCompareWindow</name>
    <message>
        <source>Changes on &quot;%1&quot; since the last snapshot</source>
        <translation>Changements sur « %1 » depuis le dernier instantané</translation>
    </message>
    <message>
        <source>Changes since the last snapshot</source>
        <translation>Changements depuis le dernier instantané</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>The snapshots of &quot;%1&quot; cannot be read: %2.</source>
        <translation>Les instantanés de « %1 » ne peuvent pas être lus : %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has only one snapshot so far (in %2): nothing to compare.</source>
        <translation>« %1 » n&apos;a encore qu&apos;un instantané (dans %2) : rien à comparer.</translation>
    </message>
    <message>
        <source>No change on &quot;%1&quot; between its last two snapshots (%2 and %3).</source>
        <translation>Aucun changement sur « %1 » entre ses deux derniers instantanés (%2 et %3).</translation>
    </message>
</context>
<context>
    <name>TerminalStatus</name>
    <message>
        <source>Connected since %1</source>
        <translation>Connecté depuis %1</translation>
    </message>
    <message>
        <source>Disconnected since %1</source>
        <translation>Déconnecté depuis %1</translation>
    </message>
    <message>
        <source>  |  %1 bytes received  |  1 line sent</source>
        <translation>  |  %1 octets reçus  |  1 ligne envoyée</translation>
    </message>
    <message>
        <source>  |  %1 bytes received  |  %2 lines sent</source>
        <translation>  |  %1 octets reçus  |  %2 lignes envoyées</translation>
    </message>
    <message>
        <source>
Capturing to %1 (%2 bytes)</source>
        <translation>
Capture dans %1 (%2 octets)</translation>
    </message>
    <message>
        <source>The connection, the bytes received, the lines sent and the capture file</source>
        <translation>La connexion, les octets reçus, les lignes envoyées et le fichier de capture</translation>
    </message>
</context>
<context>
    <name>TerminalUnitSettings</name>
    <message>
        <source>[Kestrune] Settings file: %1.</source>
        <translation>[Kestrune] Fichier de réglages : %1.</translation>
    </message>
</context>
<context>
    <name>UsbProblemMessages</name>
    <message>
        <source>%1:%2 on bus %3 device %4</source>
        <translation>%1:%2 sur le bus %3, périphérique %4</translation>
    </message>
    <message>
        <source>Unit %1 cannot be opened: %2.</source>
        <translation>Impossible d&apos;ouvrir l&apos;unité %1 : %2.</translation>
    </message>
    <message>
        <source>Unit %1 cannot be opened: %2. Install the udev rule (Kestrune --udev-rule, see &quot;No unit listed?&quot; in the README), make sure you are logged in at this seat, then replug the unit.</source>
        <translation>Impossible d&apos;ouvrir l&apos;unité %1 : %2. Installez la règle udev (Kestrune --udev-rule, voir « No unit listed? » dans le README), vérifiez que vous êtes connecté à ce poste, puis rebranchez l&apos;unité.</translation>
    </message>
    <message>
        <source>Unit %1 cannot be opened: %2. Close the other program that uses it, or replug the unit.</source>
        <translation>Impossible d&apos;ouvrir l&apos;unité %1 : %2. Fermez l&apos;autre programme qui l&apos;utilise, ou rebranchez l&apos;unité.</translation>
    </message>
    <message>
        <source>The site %1 cannot be reached: %2 (Kestrune keeps trying)</source>
        <translation>Le site %1 est injoignable : %2 (Kestrune continue d&apos;essayer)</translation>
    </message>
    <message>
        <source>The serial port %1 cannot be opened: %2</source>
        <translation>Le port série %1 ne peut pas être ouvert : %2</translation>
    </message>
</context>
<context>
    <name>WhoIsOnBar</name>
    <message>
        <source>You have the input; nobody else is on.</source>
        <translation>Vous avez la main sur la saisie ; personne d&apos;autre n&apos;est connecté.</translation>
    </message>
    <message>
        <source>You have the input; also on: %1.</source>
        <translation>Vous avez la main sur la saisie ; également connectés : %1.</translation>
    </message>
    <message>
        <source>Watching only: nobody has the input</source>
        <translation>En lecture seule : personne n&apos;a la main sur la saisie</translation>
    </message>
    <message>
        <source>Watching: nobody has the input</source>
        <translation>Vous regardez : personne n&apos;a la main sur la saisie</translation>
    </message>
    <message>
        <source>Watching only: %1 has the input</source>
        <translation>En lecture seule : %1 a la main sur la saisie</translation>
    </message>
    <message>
        <source>Watching: %1 has the input</source>
        <translation>Vous regardez : %1 a la main sur la saisie</translation>
    </message>
    <message>
        <source>%1; also on: %2</source>
        <translation>%1 ; également connectés : %2</translation>
    </message>
    <message>
        <source>Take over</source>
        <translation>Prendre la main</translation>
    </message>
    <message>
        <source>Who else is on this unit and who holds its input</source>
        <translation>Qui d&apos;autre est connecté à cette unité et qui a la main sur sa saisie</translation>
    </message>
    <message>
        <source>Takes the input from whoever holds it; they are told, and then watch</source>
        <translation>Prend la main sur la saisie à celui qui l&apos;a ; il en est averti et ne fait plus que regarder</translation>
    </message>
</context>
</TS>
