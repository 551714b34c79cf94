// Release notes shipped with the app, newest first. Notes with `admin` are for the staff only.
import type { ReleaseNote } from './release-notes';

export const RELEASES: ReleaseNote[] = [
	{
		version: '0.0.53',
		date: '2026-11-25',
		items: [
			{
				it: '«Collega Mallowtide» si chiama ora «Collega Vornhale»; nella scheda Contatti il menu del ruolo non esce più dal riquadro.',
				en: '«Connect Mallowtide» is now «Connect Vornhale»; in the Contacts tab the role menu no longer spills out of its box.',
				admin: true
			},
			{
				it: 'Il riepilogo di oggi mostra prima le richieste in attesa da più tempo.',
				en: "Today's recap shows the longest-waiting requests first.",
				admin: true
			},
			{
				it: 'Nel calendario condiviso gli eventi di più giorni occupano una sola riga.',
				en: 'In the shared calendar, events spanning several days take a single row.',
				admin: true
			},
			{
				it: "La lista d'attesa si aggiorna da sola quando un cliente risponde.",
				en: 'The waiting list refreshes by itself when a client replies.',
				admin: true
			},
			{
				it: "Le chiavi live si possono revocare anche dal dettaglio dell'azienda.",
				en: "Live keys can also be revoked from the company's details.",
				admin: true
			}
		]
	},
	{
		version: '0.0.52',
		date: '2026-11-25',
		items: [
			{
				it: "Le impostazioni delle immagini ricordano l'ultimo valore salvato per ogni azienda.",
				en: 'Image settings remember the last value saved for each company.',
				admin: true
			},
			{
				it: 'Attivare un modulo in prova chiede la data di fine.',
				en: 'Activating a module on trial asks for its end date.',
				admin: true
			},
			{
				it: 'Nella console, le schede delle aziende restano aperte dopo il riavvio.',
				en: 'In the console, company tabs stay open after a restart.',
				admin: true
			},
			{
				it: 'Il test del webhook mostra la risposta del server del cliente.',
				en: "The webhook test shows the client server's answer.",
				admin: true
			}
		]
	},
	{
		version: '0.0.51',
		date: '2026-11-25',
		items: [
			{
				it: "L'app funziona anche su schermi piccoli senza tagliare i testi.",
				en: 'The app works on small screens too without cutting texts.'
			},
			{ it: 'Le anteprime dei file si caricano più in fretta.', en: 'File previews load faster.' },
			{
				it: 'I campi di testo non correggono più le parole da soli.',
				en: 'Text fields no longer correct words by themselves.'
			}
		]
	},
	{
		version: '0.0.50',
		date: '2026-11-25',
		items: [
			{
				it: 'Il registratore delle conversazioni salva anche se la finestra perde il fuoco.',
				en: 'The conversation recorder keeps saving when the window loses focus.',
				admin: true
			},
			{
				it: "Parcheggiare una richiesta la toglie subito dalla lista d'attesa.",
				en: 'Parking a request removes it from the waiting list at once.',
				admin: true
			},
			{
				it: 'Nella panoramica delle aziende la ricerca trova anche i contatti.',
				en: 'In the companies overview, search also finds contacts.',
				admin: true
			},
			{
				it: "Il logo di un modulo si può prendere dall'icona del sito.",
				en: "A module's logo can be taken from the site's icon.",
				admin: true
			},
			{
				it: 'Il collegamento a Telegram mostra il nome del bot collegato.',
				en: 'The Telegram link shows the name of the linked bot.',
				admin: true
			}
		]
	},
	{
		version: '0.0.49',
		date: '2026-11-25',
		items: [
			{
				it: 'Le impostazioni dei blocchi tornano ai valori del modello con un clic.',
				en: "Block settings go back to the template's values in one click.",
				admin: true
			},
			{
				it: 'La chiave del team si crea una volta sola e si condivide tra i Mac.',
				en: 'The team key is created once and shared between Macs.',
				admin: true
			},
			{
				it: 'Le note interne dei blocchi sono visibili solo al team.',
				en: 'Internal notes on blocks are visible to the team only.',
				admin: true
			},
			{
				it: "Nel riepilogo di oggi un'attività segnata come fatta non ricompare.",
				en: "In today's recap an item marked as done does not come back.",
				admin: true
			}
		]
	},
	{
		version: '0.0.48',
		date: '2026-11-24',
		items: [
			{
				it: "Aggiungere un contatto può inviargli subito l'email di benvenuto.",
				en: 'Adding a contact can send them the welcome email straight away.',
				admin: true
			},
			{
				it: 'La console mostra quale cliente sta guardando un modulo in quel momento.',
				en: 'The console shows which client is looking at a module right now.',
				admin: true
			},
			{
				it: "Le richieste dell'agente si filtrano per canale.",
				en: "The agent's requests can be filtered by channel.",
				admin: true
			},
			{
				it: 'Il catalogo prodotti accetta prezzi con i centesimi.',
				en: 'The product catalogue accepts prices with cents.',
				admin: true
			},
			{
				it: 'Nella vista come cliente un banner ricorda quale azienda si sta guardando.',
				en: 'In the client view a banner reminds which company you are looking at.',
				admin: true
			}
		]
	},
	{
		version: '0.0.47',
		date: '2026-11-24',
		items: [
			{
				it: 'Le immagini del modulo Brand si scaricano una per una.',
				en: 'Brand module images can be downloaded one by one.'
			},
			{
				it: 'Le domande a risposta multipla accettano più scelte.',
				en: 'Multiple-choice questions accept several choices.'
			},
			{
				it: 'Il modulo dei preventivi calcola il totale mentre compili.',
				en: 'The quotes module works out the total as you fill it in.'
			}
		]
	},
	{
		version: '0.0.46',
		date: '2026-11-20',
		items: [
			{
				it: 'Il testo dei tutorial si ingrandisce a tutto schermo.',
				en: 'Tutorial text enlarges in full screen.'
			},
			{
				it: 'Un tutorial già visto non si riapre da solo.',
				en: 'A tutorial already seen does not open by itself.'
			},
			{
				it: 'La home mostra un messaggio se non hai ancora moduli attivi.',
				en: 'The home screen shows a message if you have no active modules yet.'
			}
		]
	},
	{
		version: '0.0.45',
		date: '2026-11-20',
		items: [
			{
				it: 'La pagina di accesso spiega cosa fare se qualcosa va storto.',
				en: 'The sign-in page explains what to do if something goes wrong.'
			},
			{
				it: "L'accesso si può annullare chiudendo la finestra.",
				en: 'Sign-in can be cancelled by closing the window.'
			},
			{
				it: 'Le scorciatoie da tastiera funzionano anche con il layout italiano.',
				en: 'Keyboard shortcuts also work with the Italian layout.'
			}
		]
	},
	{
		version: '0.0.44',
		date: '2026-11-19',
		items: [
			{
				it: 'Il visualizzatore dei file si chiude con Esc.',
				en: 'The file viewer closes with Esc.'
			},
			{ it: 'Le schede della bacheca si possono archiviare.', en: 'Board cards can be archived.' },
			{
				it: 'I moduli in prova mostrano la data di scadenza.',
				en: 'Trial modules show their end date.'
			}
		]
	},
	{
		version: '0.0.43',
		date: '2026-11-19',
		items: [
			{
				it: 'Le prossime chiamate appaiono nella home.',
				en: 'Upcoming calls appear on the home screen.'
			},
			{
				it: "Il contatore dei non letti si aggiorna quando torni sull'app.",
				en: 'The unread counter updates when you come back to the app.'
			},
			{
				it: "Le richieste si ordinano per data dell'ultimo messaggio.",
				en: 'Requests are sorted by the date of their last message.'
			}
		]
	},
	{
		version: '0.0.42',
		date: '2026-11-19',
		items: [
			{ it: 'Il microfono si disattiva con un clic.', en: 'The microphone mutes in one click.' },
			{
				it: 'I partecipanti alla chiamata vedono chi sta parlando.',
				en: 'Call participants see who is speaking.'
			},
			{
				it: 'Le chiamate si possono programmare per un altro giorno.',
				en: 'Calls can be scheduled for another day.'
			}
		]
	},
	{
		version: '0.0.41',
		date: '2026-11-19',
		items: [
			{
				it: 'Le registrazioni delle chiamate si recuperano dopo un arresto improvviso.',
				en: 'Call recordings are recovered after a sudden shutdown.'
			},
			{
				it: "La qualità dell'audio nelle chiamate è migliorata.",
				en: 'Audio quality in calls has improved.'
			},
			{
				it: 'La fotocamera si può cambiare durante la chiamata.',
				en: 'The camera can be switched during a call.'
			}
		]
	},
	{
		version: '0.0.40',
		date: '2026-11-18',
		items: [
			{
				it: 'Il calendario condiviso si apre sulla settimana corrente.',
				en: 'The shared calendar opens on the current week.',
				admin: true
			},
			{
				it: "I modelli dei moduli si aggiornano senza riavviare l'app.",
				en: 'Module templates update without restarting the app.',
				admin: true
			},
			{
				it: 'Il riepilogo settimanale si può spegnere per un singolo contatto.',
				en: 'The weekly summary can be turned off for a single contact.',
				admin: true
			},
			{
				it: 'Le domande in attesa del team compaiono in cima alla lista.',
				en: 'Questions waiting for the team appear at the top of the list.',
				admin: true
			}
		]
	},
	{
		version: '0.0.39',
		date: '2026-11-17',
		items: [
			{
				it: 'I file scaricati non sovrascrivono mai quelli esistenti.',
				en: 'Downloaded files never overwrite existing ones.'
			},
			{
				it: 'I nomi dei file con caratteri speciali si salvano correttamente.',
				en: 'File names with special characters are saved correctly.'
			},
			{
				it: 'I caricamenti grandi riprendono da soli dopo un errore di rete.',
				en: 'Large uploads retry by themselves after a network error.'
			}
		]
	},
	{
		version: '0.0.38',
		date: '2026-11-16',
		items: [
			{
				it: "Il colore dell'app segue quello della tua azienda.",
				en: "The app's colour follows your company's."
			},
			{
				it: "Il saluto della home cambia con l'ora del giorno.",
				en: 'The home greeting changes with the time of day.'
			},
			{
				it: 'Il pulsante Mostra apre la cartella dei download.',
				en: 'The Show button opens the downloads folder.'
			}
		]
	},
	{
		version: '0.0.37',
		date: '2026-11-16',
		items: [
			{
				it: 'I moduli senza schermata dicono quando arriverà.',
				en: 'Modules without a screen say when it will arrive.'
			},
			{
				it: "L'elenco delle aziende è in ordine alfabetico.",
				en: 'The list of companies is in alphabetical order.'
			},
			{
				it: 'Il logo della tua azienda compare nella barra laterale.',
				en: "Your company's logo appears in the sidebar."
			}
		]
	},
	{
		version: '0.0.36',
		date: '2026-11-13',
		items: [
			{
				it: 'Le modifiche non salvate vengono segnalate prima di uscire.',
				en: 'Unsaved changes are flagged before you leave.'
			},
			{ it: 'I commenti alle schede avvisano il team.', en: 'Comments on cards notify the team.' }
		]
	},
	{
		version: '0.0.35',
		date: '2026-11-13',
		items: [
			{
				it: 'Le schede della bacheca mostrano chi le ha create.',
				en: 'Board cards show who created them.'
			},
			{
				it: 'Una modifica fatta da un collega nello stesso momento non si perde.',
				en: 'A change made by a colleague at the same moment is not lost.'
			}
		]
	},
	{
		version: '0.0.34',
		date: '2026-11-13',
		items: [
			{
				it: 'La sessione resta valida anche dopo il riavvio del Mac.',
				en: 'Your session stays valid after the Mac restarts.'
			},
			{
				it: 'Il portachiavi del Mac custodisce i dati di accesso.',
				en: 'The Mac keychain keeps your sign-in data.'
			}
		]
	},
	{
		version: '0.0.33',
		date: '2026-11-13',
		items: [
			{
				it: 'La finestra Versione e novità elenca tutti i cambiamenti.',
				en: "The Version and what's new window lists every change."
			},
			{
				it: "L'accesso scaduto riporta alla pagina di accesso.",
				en: 'An expired sign-in takes you back to the sign-in page.'
			}
		]
	},
	{
		version: '0.0.32',
		date: '2026-11-13',
		items: [
			{
				it: 'Un errore imprevisto mostra una pagina con il pulsante Riprova.',
				en: 'An unexpected error shows a page with a Try again button.'
			},
			{
				it: "Gli aggiornamenti si installano con un clic e l'app si riavvia da sola.",
				en: 'Updates install in one click and the app restarts by itself.'
			}
		]
	},
	{
		version: '0.0.31',
		date: '2026-11-12',
		items: [
			{
				it: 'Il testo si può selezionare solo dove serve copiarlo.',
				en: 'Text can only be selected where you may want to copy it.'
			},
			{
				it: 'Il menu del tasto destro compare solo sui campi di testo.',
				en: 'The right-click menu only appears on text fields.'
			}
		]
	},
	{
		version: '0.0.30',
		date: '2026-11-10',
		items: [
			{
				it: 'La finestra non si può più rimpicciolire sotto la misura minima.',
				en: 'The window can no longer be made smaller than its minimum size.'
			},
			{ it: "L'app parte più in fretta.", en: 'The app starts faster.' }
		]
	},
	{
		version: '0.0.29',
		date: '2026-11-10',
		items: [
			{ it: 'Una richiesta chiusa si può riaprire.', en: 'A closed request can be reopened.' },
			{
				it: 'Il tempo di attesa conta solo le ore lavorative.',
				en: 'Waiting time counts working hours only.'
			}
		]
	},
	{
		version: '0.0.28',
		date: '2026-11-10',
		items: [
			{
				it: 'Il modulo Manutenzione mostra lo stato del sito.',
				en: "The Maintenance module shows the site's status."
			},
			{
				it: 'Le richieste nuove si scrivono con allegati.',
				en: 'New requests can be written with attachments.'
			}
		]
	},
	{
		version: '0.0.27',
		date: '2026-11-10',
		items: [
			{
				it: "Le automazioni mostrano l'ultima esecuzione.",
				en: 'Automations show their last run.'
			},
			{
				it: "Il collegamento con Claude si configura da un'unica schermata.",
				en: 'The Claude connection is set up from one screen.'
			}
		]
	},
	{
		version: '0.0.26',
		date: '2026-11-06',
		items: [
			{
				it: 'Il modulo Contenuti raccoglie le bozze da approvare.',
				en: 'The Content module collects drafts to approve.'
			},
			{
				it: 'Il modulo Conformità elenca i documenti da rinnovare.',
				en: 'The Compliance module lists documents to renew.'
			}
		]
	},
	{
		version: '0.0.25',
		date: '2026-11-05',
		items: [
			{
				it: 'La console segnala i moduli in prova che scadono entro una settimana.',
				en: 'The console flags trial modules that end within a week.',
				admin: true
			},
			{
				it: 'Il ruolo di un contatto si può limitare ad alcuni moduli.',
				en: "A contact's role can be limited to some modules.",
				admin: true
			},
			{
				it: "Il test dell'agente mostra quali strumenti ha usato.",
				en: 'The agent test shows which tools it used.',
				admin: true
			},
			{
				it: "La base di conoscenza dell'agente si modifica a sezioni.",
				en: "The agent's knowledge base is edited by sections.",
				admin: true
			}
		]
	},
	{
		version: '0.0.24',
		date: '2026-11-05',
		items: [
			{
				it: 'Il modulo Fatture mostra lo stato dei pagamenti.',
				en: 'The Invoices module shows the state of payments.'
			},
			{
				it: 'Il modulo Bandi avvisa delle nuove scadenze.',
				en: 'The Grants module warns about new deadlines.'
			}
		]
	},
	{
		version: '0.0.23',
		date: '2026-11-05',
		items: [
			{
				it: 'Le segnalazioni sul sito si lasciano cliccando sulla pagina.',
				en: 'Site feedback is left by clicking on the page.'
			},
			{
				it: 'Le domande del modulo si possono allegare con foto.',
				en: 'Module questions can have photos attached.'
			}
		]
	},
	{
		version: '0.0.22',
		date: '2026-11-05',
		items: [
			{
				it: 'I documenti anonimizzati nascondono nomi e codici fiscali.',
				en: 'Anonymised documents hide names and tax codes.'
			},
			{
				it: "Il costruttore di siti mostra l'anteprima mentre scrivi.",
				en: 'The site builder shows a preview as you write.'
			}
		]
	},
	{
		version: '0.0.21',
		date: '2026-11-05',
		items: [
			{
				it: 'I documenti Word e i fogli di calcolo si leggono senza scaricarli.',
				en: 'Word documents and spreadsheets can be read without downloading them.'
			},
			{
				it: 'Il modulo Archivio cerca anche dentro i PDF.',
				en: 'The Archive module also searches inside PDFs.'
			}
		]
	},
	{
		version: '0.0.20',
		date: '2026-11-05',
		items: [
			{
				it: 'Un file sostituito conserva la versione precedente.',
				en: 'A replaced file keeps its previous version.'
			},
			{ it: 'Le cartelle dei file si possono rinominare.', en: 'File folders can be renamed.' }
		]
	},
	{
		version: '0.0.19',
		date: '2026-11-04',
		items: [
			{
				it: "Le immagini caricate vengono ridotte prima dell'invio.",
				en: 'Uploaded images are reduced before they are sent.'
			},
			{
				it: 'Le foto del telefono arrivano dritte anche se scattate in verticale.',
				en: 'Phone photos arrive upright even when taken in portrait.'
			}
		]
	},
	{
		version: '0.0.18',
		date: '2026-11-04',
		items: [
			{
				it: 'Le email sulle novità si scelgono modulo per modulo.',
				en: "Emails about what's new can be chosen module by module."
			},
			{
				it: 'Il riepilogo settimanale arriva il lunedì mattina.',
				en: 'The weekly summary arrives on Monday morning.'
			}
		]
	},
	{
		version: '0.0.17',
		date: '2026-11-04',
		items: [
			{
				it: 'Puoi invitare un collega dalla pagina Persone.',
				en: 'You can invite a colleague from the People page.'
			},
			{
				it: 'La tavolozza dei comandi si apre con Cmd+K.',
				en: 'The command palette opens with Cmd+K.'
			}
		]
	},
	{
		version: '0.0.16',
		date: '2026-11-04',
		items: [
			{
				it: 'Una chiamata in corso si può riaprire dalla barra in basso.',
				en: 'A call in progress can be reopened from the bar at the bottom.'
			},
			{
				it: 'Il profilo mostra la tua foto e il tuo numero di telefono.',
				en: 'Your profile shows your photo and phone number.'
			}
		]
	},
	{
		version: '0.0.15',
		date: '2026-11-04',
		items: [
			{
				it: 'Le chiamate registrate si ritrovano nei file del modulo.',
				en: "Recorded calls are found in the module's files."
			},
			{
				it: 'Le notifiche del desktop avvisano delle chiamate in arrivo.',
				en: 'Desktop notifications tell you about incoming calls.'
			}
		]
	},
	{
		version: '0.0.14',
		date: '2026-11-03',
		items: [
			{
				it: 'Le chiamate con il team si avviano dalla home.',
				en: 'Calls with the team start from the home screen.'
			},
			{
				it: 'Durante una chiamata puoi condividere lo schermo.',
				en: 'During a call you can share your screen.'
			}
		]
	},
	{
		version: '0.0.13',
		date: '2026-11-03',
		items: [
			{
				it: 'Le note si possono formattare in grassetto e corsivo.',
				en: 'Notes can be formatted in bold and italic.'
			},
			{
				it: 'Il modulo Brand esporta i colori e i caratteri in un file.',
				en: 'The Brand module exports colours and fonts to a file.'
			}
		]
	},
	{
		version: '0.0.12',
		date: '2026-11-03',
		items: [
			{ it: 'Il report mensile si scarica in PDF.', en: 'The monthly report downloads as a PDF.' },
			{
				it: 'La linea del tempo mostra le scadenze dei prossimi mesi.',
				en: 'The timeline shows the deadlines of the coming months.'
			}
		]
	},
	{
		version: '0.0.11',
		date: '2026-11-03',
		items: [
			{
				it: 'Le spese da approvare si esportano in un file.',
				en: 'Expense claims to approve can be exported to a file.',
				admin: true
			},
			{
				it: 'Le chiamate programmate appaiono nel calendario del team.',
				en: 'Scheduled calls appear in the team calendar.',
				admin: true
			},
			{
				it: "Il numero WhatsApp dell'agente mostra lo stato della verifica.",
				en: "The agent's WhatsApp number shows its verification status.",
				admin: true
			},
			{
				it: 'La ricerca delle aziende ignora maiuscole e accenti.',
				en: 'Company search ignores capitals and accents.',
				admin: true
			}
		]
	},
	{
		version: '0.0.10',
		date: '2026-11-03',
		items: [
			{
				it: 'Le credenziali condivise restano cifrate sul tuo Mac.',
				en: 'Shared credentials stay encrypted on your Mac.'
			},
			{
				it: 'I link esterni si aprono nel tuo browser.',
				en: 'External links open in your browser.'
			}
		]
	},
	{
		version: '0.0.9',
		date: '2026-11-03',
		items: [
			{
				it: 'La lista delle cose da fare si aggiorna ogni cinque minuti.',
				en: 'The to-do list refreshes every five minutes.'
			},
			{
				it: 'Le risposte alle domande si salvano mentre scrivi.',
				en: 'Answers to questions are saved as you type.'
			}
		]
	},
	{
		version: '0.0.8',
		date: '2026-10-29',
		items: [
			{
				it: 'Il tutorial di ogni modulo si apre dal pulsante in alto.',
				en: "Each module's tutorial opens from the button at the top."
			},
			{
				it: "I sottotitoli dei tutorial seguono la lingua dell'app.",
				en: "Tutorial subtitles follow the app's language."
			}
		]
	},
	{
		version: '0.0.7',
		date: '2026-10-29',
		items: [
			{
				it: "Il colore di un'azienda si vede nell'anteprima prima di salvarlo.",
				en: "A company's colour shows in a preview before it is saved.",
				admin: true
			},
			{
				it: 'Le attivazioni dei moduli registrano chi le ha fatte.',
				en: 'Module activations record who made them.',
				admin: true
			},
			{
				it: "La lista d'attesa raggruppa le richieste della stessa azienda.",
				en: 'The waiting list groups requests of the same company.',
				admin: true
			},
			{
				it: 'Il riepilogo di oggi si ricarica quando la finestra torna in primo piano.',
				en: "Today's recap reloads when the window comes back to the front.",
				admin: true
			}
		]
	},
	{
		version: '0.0.6',
		date: '2026-10-28',
		items: [
			{
				it: 'La ricerca dei moduli trova anche le parole nella descrizione.',
				en: 'Module search also finds words in the description.'
			},
			{
				it: "L'app ricorda l'ultima azienda che hai aperto.",
				en: 'The app remembers the last company you opened.'
			}
		]
	},
	{
		version: '0.0.5',
		date: '2026-10-28',
		items: [
			{
				it: 'Le richieste al team hanno un contatore dei messaggi non letti.',
				en: 'Requests to the team have an unread message counter.'
			},
			{
				it: 'I file fino a 50 MB si caricano senza attese.',
				en: 'Files up to 50 MB upload without waiting.'
			}
		]
	},
	{
		version: '0.0.4',
		date: '2026-10-28',
		items: [
			{ it: "I file caricati mostrano l'anteprima.", en: 'Uploaded files show a preview.' },
			{
				it: 'La bacheca permette di spostare le schede trascinandole.',
				en: 'The board lets you move cards by dragging them.'
			}
		]
	},
	{
		version: '0.0.3',
		date: '2026-10-28',
		items: [
			{
				it: "Se la connessione cade, l'app lo dice e aspetta che tu riprovi.",
				en: 'If the connection drops, the app says so and waits for you to try again.'
			},
			{
				it: 'Le date seguono la lingua che hai scelto.',
				en: 'Dates follow the language you chose.'
			}
		]
	},
	{
		version: '0.0.2',
		date: '2026-10-28',
		items: [
			{
				it: "L'accesso con l'email aziendale non chiede più la password.",
				en: 'Signing in with your company email no longer asks for a password.'
			},
			{
				it: 'La home mostra i tuoi moduli raggruppati per tipo.',
				en: 'The home screen shows your modules grouped by kind.'
			},
			{
				it: 'Puoi scegliere tra italiano e inglese dal piè di pagina.',
				en: 'You can choose Italian or English from the footer.'
			}
		]
	},
	{
		version: '0.0.1',
		date: '2026-10-28',
		items: [
			{
				it: "Prima versione pubblicata, per Mac e Windows, con l'aggiornamento automatico.",
				en: 'First published version, for Mac and Windows, with automatic updates.'
			}
		]
	}
];
