// Italian texts of the blocks screens: top-level groups merged into it.ts.
const n = (count: number): string => count.toLocaleString('it-IT');

export const blocksIt = {
	blocks: {
		noBlocks: 'Questo modulo non ha ancora blocchi da mostrare.',
		comingSoon: "Questo blocco arriva con uno dei prossimi aggiornamenti dell'app.",
		loadError: 'Non riusciamo a caricare questo blocco.',
		loading: 'Carichiamo il blocco…',
		visibility: {
			admin: 'Solo team',
			client_read: 'Il cliente vede',
			client_write: 'Il cliente scrive'
		},
		missingAnswers: (count: number): string =>
			count === 1 ? '1 domanda senza risposta' : `${n(count)} domande senza risposta`,
		unread: "Novità dall'ultima visita",
		sections: 'Sezioni del modulo',
		addNote: 'Aggiungi nota',
		notePlaceholder: 'Scrivi una nota…',
		edited: 'modificata',
		empty: 'Ancora niente.',
		deleteNoteTitle: 'Cancellare questa nota?',
		deleteLead: 'Non si può annullare.',
		edit: 'Modifica',
		delete: 'Cancella',
		noFields: 'Ancora nessuna informazione.',
		overview: {
			main: 'Principale',
			openSite: 'Apri il sito',
			copyLink: 'Copia il link',
			status: 'A che punto siamo',
			statusLead:
				"Le sezioni di questo modulo, con quello che c'è da fare. Apri una sezione per i dettagli.",
			facts: 'Da sapere',
			waitsOnYou: 'Tocca a te',
			loading: 'Carico…',
			unavailable: 'Non disponibile ora',
			feedbackOpen: (count: number): string =>
				count === 1 ? 'segnalazione aperta' : 'segnalazioni aperte',
			feedbackDone: (count: number): string =>
				count === 1 ? '1 già gestita' : `${n(count)} già gestite`,
			feedbackHint: 'Hai visto qualcosa che non va sul sito? Segnalalo qui.',
			kanbanDoing: (count: number): string => (count === 1 ? 'lavoro in corso' : 'lavori in corso'),
			kanbanDone: (done: number, total: number) => `${n(done)} su ${n(total)} fatti`,
			kanbanEmpty: 'Ancora nessun lavoro in programma.',
			timelineNone: 'Nessuna data in arrivo.',
			questionsClient: (count: number): string =>
				count === 1 ? 'domanda aspetta te' : 'domande aspettano te',
			questionsAdmin: (count: number): string =>
				count === 1 ? 'risposta da leggere' : 'risposte da leggere',
			questionsNone: 'Nessuna domanda in sospeso.',
			formMissing: (count: number): string =>
				count === 1 ? 'risposta mancante' : 'risposte mancanti',
			formDone: 'Tutte le risposte ci sono.',
			files: (count: number): string => (count === 1 ? 'file condiviso' : 'file condivisi'),
			filesLatest: (name: string) => `Ultimo: ${name}`,
			filesNone: 'Carica qui loghi, testi e immagini.',
			reportLatest: (month: string) => `Ultimo report: ${month}`,
			reportNone: 'Il primo report arriva a fine mese.',
			items: (count: number): string => (count === 1 ? 'elemento' : 'elementi')
		}
	},
	questions: {
		toRead: (count: number): string => (count === 1 ? '1 da leggere' : `${n(count)} da leggere`),
		pending: (count: number): string =>
			count === 1 ? '1 domanda da rispondere' : `${n(count)} domande da rispondere`,
		drafts: 'Bozze',
		open: 'Da rispondere',
		answered: 'Con risposta',
		closed: 'Chiuse',
		status: {
			draft: 'Bozza',
			open: 'Da rispondere',
			answered: 'Con risposta',
			closed: 'Chiusa',
			withdrawn: 'Ritirata'
		} as Record<string, string>,
		blocking: 'Bloccante',
		blockingHelp: 'Il lavoro è fermo finché non rispondi.',
		answerPh: 'La tua risposta…',
		orWrite: 'Oppure scrivi tu:',
		send: 'Invia la risposta',
		change: 'Cambia la risposta',
		sent: 'Risposta inviata.',
		previousAnswer: 'Risposta precedente',
		yourAnswer: 'La risposta',
		teamAnswer: 'La risposta del team',
		answeredBy: { client: 'dal cliente', quilo: 'dal team' },
		by: (name: string) => `da ${name}`,
		files: 'Da guardare prima di rispondere',
		attachments: 'File allegati',
		emptyClient:
			'Nessuna domanda, per ora: quando ci serve qualcosa la trovi qui, e qui puoi farne una tu al team.',
		emptyAdmin:
			'Nessuna domanda. Le scrivi qui o le prepara Claude con lo strumento ask_client del server MCP di Quilo.',
		emptyFilter: 'Niente in questa sezione.',
		newQuestion: 'Nuova domanda',
		composerPrompt: 'Fai una domanda al cliente…',
		question: 'Domanda',
		questionPh: 'Cosa ti serve sapere?',
		context: 'Contesto',
		contextPh: "Perché lo chiedi e cosa cambia con una risposta o con l'altra.",
		choices: 'Risposte possibili',
		choicePh: 'Aggiungi una risposta possibile e premi Invio',
		choiceMorePh: "Un'altra…",
		choicesHelp: 'Facoltative: il cliente sceglie con un clic e può sempre scrivere altro.',
		sendShortcut: (mac: boolean): string => (mac ? '⌘↵ per inviare' : 'Ctrl+↵ per inviare'),
		saveDraft: 'Salva in bozza',
		sendNow: 'Invia al cliente',
		sendDraft: 'Invia',
		cancel: 'Annulla',
		close: 'Chiudi',
		closeHelp: 'La risposta è stata usata.',
		reopen: 'Riapri',
		reopenPh: 'Cosa manca ancora?',
		withdraw: 'Ritira',
		delete: 'Elimina',
		notePh: 'Una nota per il cliente (facoltativa)',
		notNotified: 'Non ancora comunicata',
		notNotifiedHelp:
			"Il cliente la vede nell'app, ma non ha ricevuto nessuna email: parte con «Avvisa il cliente».",
		notify: 'Avvisa il cliente',
		notifying: 'Invio…',
		notifyLead: (open: number, fresh: number) =>
			`${open === 1 ? '1 domanda aspetta' : `${n(open)} domande aspettano`} il cliente${
				fresh > 0 ? ` (${fresh === 1 ? '1 nuova' : `${n(fresh)} nuove`} dall'ultimo avviso)` : ''
			}. Un'email sola, con tutte: ai referenti del modulo (Il progetto → Referenti) o, se non ce ne sono, a tutti i contatti della company.`,
		notifyNone: 'Nessuna domanda aspetta il cliente.',
		lastNotice: (time: string) => `Ultimo avviso ${time}`,
		notified: (count: number): string =>
			count === 1 ? 'Email inviata a 1 contatto.' : `Email inviata a ${n(count)} contatti.`,
		notifyFailed: (list: string) => `Non è partita per: ${list}`,
		attach: 'Allega un file',
		attaching: 'Carico…',
		removeFile: 'Togli',
		ask: 'Fai una domanda al team…',
		askTitle: 'La tua domanda al team',
		askPh: 'La tua domanda, in una riga',
		askHelp: "La legge il team e ti risponde qui. Arriva una notifica quando c'è la risposta.",
		askDetails: 'Dettagli',
		askDetailsPh: 'Dettagli, se servono: elenchi, link, grassetto. Puoi incollare uno screenshot.',
		askSend: 'Invia la domanda',
		asked: 'Domanda inviata al team.',
		askedBy: (name: string) => `Domanda di ${name}`,
		askedByYou: 'La tua domanda',
		fromClient: 'Dal cliente',
		waitingTeam: 'Aspetta il team',
		answerClientPh: 'La risposta del team…',
		answerClient: 'Rispondi',
		answerClientHelp:
			'La risposta chiude la domanda; il cliente la riceve con una notifica e può riaprirla.',
		notEnough: 'Non basta',
		notEnoughPh: 'Cosa ti serve ancora sapere?',
		reopenAsk: 'Riapri la domanda',
		withdrawAsk: 'Ritira la domanda'
	},
	feedback: {
		sending: 'Invio…',
		you: 'Tu',
		quilo: 'Quilo',
		team: (name: string) => `Quilo · ${name}`
	},
	chat: {
		client: 'Cliente',
		quilo: 'Quilo',
		team: (name: string) => `Quilo · ${name}`
	},
	datePicker: {
		choose: 'Scegli una data',
		previous: 'Mese precedente',
		next: 'Mese successivo',
		clear: 'Togli la data'
	},
	files: {
		root: 'Tutti i file',
		newFolder: 'Nuova cartella',
		folderName: 'Nome della cartella',
		create: 'Crea',
		rename: 'Rinomina',
		save: 'Salva',
		moveTo: 'Sposta in',
		actions: 'Azioni',
		items: (count: number): string =>
			count === 0 ? 'Vuota' : count === 1 ? '1 elemento' : `${n(count)} elementi`,
		emptyFolder: 'Questa cartella è vuota.',
		empty: 'Ancora nessun file.',
		notEmptyHint: 'Per cancellarla, prima svuotala.',
		dropHere: 'Rilascia per spostare qui',
		drop: 'Trascina qui i file, oppure',
		choose: 'sceglili dal computer',
		hint: 'Fino a 50 MB per file. Li vede anche il team Quilo.',
		hintTeam: 'Fino a 50 MB per file.',
		tooBig: (name: string) => `«${name}» supera i 50 MB.`,
		uploaded: (count: number): string =>
			count === 1 ? 'File caricato.' : `${n(count)} file caricati.`,
		download: 'Scarica',
		saved: 'Salvato nella cartella Download.',
		show: 'Mostra',
		byQuilo: 'Quilo',
		byYou: 'Tu',
		byClient: 'Cliente',
		updated: (time: string) => `aggiornato ${time}`,
		versionUpdated: (version: number, time: string) => `v${version} · aggiornato ${time}`,
		share: 'Rendi visibile al cliente',
		makeTeamOnly: 'Solo per il team',
		shared: 'Ora il cliente vede il file.',
		madeTeamOnly: 'Il file ora lo vede solo il team.',
		uploadTeamOnly: 'Carica come «solo team»: il cliente non li vede finché non li condividi',
		uploadOriginal: 'Immagini originali: non convertirle in WebP (per la stampa o per un grafico)',
		optimizeFailed: (detail: string) => `Non riesco a preparare l'immagine: ${detail}`,
		stage: {
			label: 'Sfondo delle anteprime',
			light: 'Chiaro',
			dark: 'Scuro',
			transparent: 'Trasparente'
		},
		toArchive: "Aggiungi all'archivio",
		archived:
			"Aggiunto all'archivio, con il sito e il cliente come tag: sarà cercabile appena indicizzato.",
		deleteTitle: (name: string) => `Cancellare «${name}»?`,
		deleteFolderTitle: (name: string) => `Cancellare la cartella «${name}»?`,
		deleteLead:
			"Il file sparisce dall'app e dal nostro archivio. Chi l'ha già scaricato ne tiene la sua copia.",
		deleteLeadVersions:
			"Il file sparisce dall'app e dal nostro archivio, con le sue versioni precedenti. Chi l'ha già scaricato ne tiene la sua copia.",
		deleteFolderLead: 'È vuota: sparisce solo la cartella.',
		newVersion: 'Carica nuova versione',
		newVersionTitle: (name: string) => `Nuova versione di «${name}»`,
		newVersionLead:
			'Il file che scegli prende il posto di quello attuale, nella stessa cartella: chi lo apre trova subito la versione nuova.',
		pickFile: 'Scegli il file',
		pickAnother: 'Scegline un altro',
		keepPrevious: 'Tieni la versione precedente',
		keepPreviousHint:
			'Quella attuale resta scaricabile da «Versioni precedenti». Senza la spunta viene sovrascritta.',
		uploadVersion: 'Carica',
		versionUploaded: 'Nuova versione caricata.',
		versions: 'Versioni precedenti',
		versionsTitle: (name: string) => `Versioni precedenti di «${name}»`,
		versionsLead: 'Le versioni tenute a ogni aggiornamento, dalla più recente. Aprile o scaricale.',
		current: (version: number) => `In uso: v${version}`,
		viewer: {
			open: "Apri l'anteprima",
			unsupported: "Questo tipo di file non si apre nell'app: aprilo con il suo programma.",
			openWithApp: "Apri con un'app del computer",
			tooBig: "Il testo è troppo lungo per l'anteprima: scaricalo.",
			tooBigOffice:
				"Il file è troppo grande per l'anteprima: scaricalo e aprilo con il suo programma.",
			sheets: 'Fogli',
			emptySheet: 'Questo foglio è vuoto.',
			sheetCut: (rows: number, totalRows: number, columns: number, totalColumns: number) =>
				`Vedi le prime ${n(rows)} righe su ${n(totalRows)} e ${n(columns)} colonne su ${n(totalColumns)}: per il resto scarica il file.`,
			failed: (message: string) => `Non riusciamo ad aprire il file: ${message}`,
			loading: 'Apriamo il file…'
		}
	},
	timeline: {
		add: 'Aggiungi evento',
		date: 'Data',
		title: 'Cosa succede',
		titlePh: 'Consegna dei testi, messa online…',
		description: 'Dettagli',
		today: 'Oggi',
		empty: 'Ancora nessuna data in calendario.',
		edit: 'Modifica la data',
		save: 'Salva'
	},
	form: {
		save: 'Salva le risposte',
		saved: 'Risposte salvate.',
		changedMeanwhile:
			'Nel frattempo qualcun altro ha cambiato le risposte: le abbiamo ricaricate. Le tue modifiche sono ancora nei campi: controlla e salva di nuovo.',
		noQuestionsClient: 'Per ora non abbiamo domande per te.',
		noQuestionsAdmin: 'Nessuna domanda: aggiungile nelle impostazioni del modulo, blocco Domande.',
		progress: (answered: number, total: number) => `${answered} di ${total} con una risposta`,
		lastSavedAgo: (time: string) => `Salvate ${time}`,
		notAnswered: 'Senza risposta',
		answerPh: 'La tua risposta…'
	},
	links: {
		add: 'Aggiungi link',
		title: 'Nome',
		titlePh: 'Ambiente di prova, cartella condivisa…',
		url: 'Indirizzo',
		urlPh: 'esempio.it/area-riservata',
		note: 'Nota',
		notePh: 'A cosa serve, come si entra (facoltativa)',
		badUrl:
			'Scrivi un indirizzo web, per esempio esempio.it/area-riservata o https://esempio.it/area-riservata',
		empty: 'Ancora nessun link.',
		edit: 'Modifica il link',
		save: 'Salva',
		copy: 'Copia il link',
		copied: 'Link copiato.'
	},
	automations: {
		empty: 'Le tue automazioni compaiono qui appena sono attive.',
		notLinked:
			'Il blocco non è collegato a un cliente del CRM: imposta lo slug nelle impostazioni del modulo (Cliente nel CRM).',
		hoursSaved: 'Ore risparmiate al mese',
		runs: 'Esecuzioni, ultimi 30 giorni',
		count: 'Automazioni',
		runsOf: (count: number): string => (count === 1 ? '1 esecuzione' : `${n(count)} esecuzioni`),
		errorsOf: (count: number): string => (count === 1 ? '1 errore' : `${n(count)} errori`),
		hoursOf: (hours: string) => `${hours} h/mese`,
		status: {
			attiva: 'Attiva',
			in_pausa: 'In pausa',
			errore: 'Con errori'
		} as Record<string, string>,
		noFigures: 'I numeri delle esecuzioni non sono disponibili in questo momento.'
	},
	kanban: {
		preview: 'Anteprima',
		write: 'Scrivi',
		nothingToPreview: 'Niente da mostrare.',
		draggable: 'scheda trascinabile',
		addCard: 'Aggiungi',
		cardTitle: 'Titolo',
		cardTitlePh: "Cosa c'è da fare?",
		description: 'Dettagli',
		column: 'Colonna',
		due: 'Scadenza',
		overdue: 'In ritardo',
		discussion: 'Discussione',
		noComments: 'Nessun commento. Scrivi qui per parlare di questa scheda.',
		commentPh: 'Scrivi un commento…',
		comment: 'Commenta',
		new: 'Nuovo',
		newCount: (count: number): string => `${n(count)} da leggere`,
		markAllRead: 'Segna tutto come letto',
		markUnread: 'Segna come da leggere',
		editCard: 'Scheda',
		save: 'Salva',
		empty: 'Niente qui.',
		noMatch: 'Nessuna scheda trovata.',
		proposed: 'Proposta',
		proposedHint:
			"L'ha trovato la ricerca dei bandi: lo vede solo il team. Riscrivi il testo per il cliente, poi approvalo. Se non va bene, premi Cancella: non torna più.",
		approve: 'Approva per il cliente',
		dragHint: "Trascina le schede da una colonna all'altra.",
		conflict:
			"Nel frattempo qualcun altro ha modificato questa scheda: l'abbiamo ricaricata, controlla e riprova.",
		search: 'Cerca nelle schede',
		deleteLead: 'La scheda sparisce dalla bacheca, per te e per il team. Non si può annullare.'
	},
	report: {
		month: 'Mese',
		new: 'Nuovo report',
		exists: "Il report di questo mese c'è già.",
		emptyAdmin:
			'Nessun report. Crea quello del mese, oppure lascia che il tuo Claude registri gli interventi man mano (add_report_entry).',
		emptyClient: 'Il primo report arriva a fine mese.',
		draft: 'Bozza',
		published: 'Pubblicato',
		publish: 'Pubblica',
		publishedToast: 'Report pubblicato: il cliente lo vede.',
		unpublish: 'Torna bozza',
		notify: 'Avvisa il cliente',
		notifyAgain: 'Avvisa di nuovo',
		lastNotice: (date: string) => `Ultimo avviso al cliente: ${date}.`,
		summary: 'Riepilogo',
		summaryPh: "Due o tre frasi per il cliente: com'è andato il mese.",
		saveSummary: 'Salva il riepilogo',
		noEntries: 'Nessun intervento registrato.',
		addEntry: 'Aggiungi un intervento',
		date: 'Data',
		kind: 'Tipo',
		title: 'Cosa abbiamo fatto',
		titlePh: "Aggiornato WordPress alla 6.8.3, che chiude una vulnerabilità nell'editor",
		detail: 'Dettagli',
		detailPh: 'Versioni prima e dopo, CVE, plugin, verifiche fatte.',
		kinds: {
			security: 'Aggiornamento di sicurezza',
			update: 'Aggiornamento',
			fix: 'Correzione',
			backup: 'Backup',
			check: 'Controllo',
			other: 'Altro'
		},
		count: {
			security: (count: number): string =>
				count === 1 ? '1 aggiornamento di sicurezza' : `${n(count)} aggiornamenti di sicurezza`,
			update: (count: number): string =>
				count === 1 ? '1 aggiornamento' : `${n(count)} aggiornamenti`,
			fix: (count: number): string => (count === 1 ? '1 correzione' : `${n(count)} correzioni`),
			backup: (count: number): string => (count === 1 ? '1 backup' : `${n(count)} backup`),
			check: (count: number): string => (count === 1 ? '1 controllo' : `${n(count)} controlli`),
			other: (count: number): string =>
				count === 1 ? '1 altro intervento' : `${n(count)} altri interventi`
		}
	},
	credentials: {
		lead: 'Cifrata sul tuo computer prima di partire: la legge solo il team Quilo. Nemmeno i nostri server la vedono in chiaro.',
		label: 'A cosa serve',
		labelPh: 'Hosting, pannello del dominio, Google Analytics…',
		url: 'Indirizzo',
		username: 'Utente o email',
		password: 'Password',
		notes: 'Note',
		notesPh: 'Codici di recupero, a chi chiedere il secondo fattore…',
		send: 'Invia cifrata',
		sent: 'Credenziale cifrata e inviata.',
		sealedForTeam: 'Cifrata · la legge solo il team Quilo',
		writeToUs: 'Scrivici',
		notReady:
			'Il team Quilo non ha ancora attivato le credenziali cifrate. Scrivici e lo facciamo subito.',
		empty: 'Nessuna credenziale.',
		show: 'Mostra',
		hide: 'Nascondi',
		openError: "Non riusciamo ad aprirla: è stata cifrata con un'altra chiave o modificata.",
		locked: 'Le credenziali sono chiuse. Inserisci la passphrase del team per leggerle.',
		passphrase: 'Passphrase del team',
		unlock: 'Sblocca',
		lock: 'Chiudi',
		unlocked: "Sbloccate per questa sessione dell'app.",
		wrongPassphrase: 'Passphrase sbagliata.',
		setupTitle: 'Attiva le credenziali cifrate',
		setupLead:
			'Crea la chiave del team. La passphrase serve a tutto il team per leggere le credenziali: tenetela nel vostro gestore di password. Se si perde, le credenziali già ricevute non si possono più aprire, da nessuno.',
		passphraseRepeat: 'Ripeti la passphrase',
		passphraseTooShort: 'Almeno 12 caratteri.',
		passphraseMismatch: 'Le due passphrase non coincidono.',
		create: 'Crea la chiave'
	},
	brand: {
		palette: {
			empty: 'Ancora nessun colore.',
			add: 'Aggiungi un colore',
			edit: 'Modifica il colore',
			name: 'Nome',
			role: 'Ruolo',
			rolePh: 'A cosa serve: il colore del marchio, il fondo, gli accenti…',
			share: 'Quota %',
			cmykHint:
				'RGB si ricava dal HEX. Il CMYK, se non lo scrivi, è calcolato: per la stampa vale quello della tipografia.',
			proportions: 'Le proporzioni dei colori',
			copyHex: 'Copia il HEX',
			copied: (value: string) => `Copiato: ${value}`,
			deleteTitle: (name: string) => `Eliminare il colore «${name}»?`
		},
		typography: {
			empty: 'Ancora nessun carattere.',
			add: 'Aggiungi un carattere',
			edit: 'Modifica il carattere',
			family: 'Carattere',
			role: 'Uso',
			rolePh: 'Titoli, testi…',
			weights: 'Pesi',
			usage: 'Come si usa',
			usagePh: 'Dimensioni, interlinea, dove sì e dove no.',
			sourceField: 'Dove si scarica',
			source: 'Scarica il carattere',
			faces: 'Caratteri',
			scale: 'Scala tipografica',
			example: 'Esempio di testo',
			addLevel: 'Aggiungi un livello',
			editLevel: 'Modifica il livello',
			proposeScale: 'Crea la scala',
			completeScale: 'Completa la scala',
			scaleEmpty: 'Ancora nessuna scala tipografica.',
			scaleEmptyTeam:
				'Ancora nessuna scala: «Crea la scala» ne propone una professionale dai caratteri del marchio, poi la regoli.',
			level: 'Livello',
			size: 'Dimensione px',
			lineHeight: 'Interlinea',
			weight: 'Peso',
			tracking: 'Spaziatura %',
			upper: 'maiuscolo',
			levelHint:
				'Interlinea in volte la dimensione (1,5 = 150%). Spaziatura in percentuale della dimensione, anche negativa.',
			levels: {
				h1: 'Titolo 1 · H1',
				h2: 'Titolo 2 · H2',
				h3: 'Titolo 3 · H3',
				h4: 'Titolo 4 · H4',
				h5: 'Titolo 5 · H5',
				h6: 'Etichetta · H6',
				body: 'Testo',
				small: 'Testo piccolo'
			},
			headingSample: 'La cucina di casa, fatta bene',
			bodySample:
				'Ogni giorno prepariamo i piatti della tradizione con ingredienti del territorio, come si faceva una volta.',
			deleteTitle: (name: string) => `Eliminare il carattere «${name}»?`,
			sampleText: [
				{ level: 'h6', text: 'Il nostro menu' },
				{ level: 'h1', text: 'La cucina di casa, fatta bene' },
				{
					level: 'body',
					text: 'Ogni giorno prepariamo i piatti della tradizione con ingredienti del territorio, come si faceva una volta: senza fretta e senza scorciatoie.'
				},
				{ level: 'h2', text: 'I primi piatti' },
				{
					level: 'body',
					text: 'Pasta tirata a mano ogni mattina, sughi che cuociono a fuoco lento.'
				},
				{ level: 'h3', text: 'Tortellini in brodo' },
				{
					level: 'body',
					list: [
						'Brodo di cappone e manzo',
						'Ripieno di lombo, prosciutto e mortadella',
						'Parmigiano stagionato 30 mesi'
					]
				},
				{ level: 'h4', text: 'Da abbinare' },
				{ level: 'body', text: 'Un Lambrusco secco, servito fresco.' },
				{ level: 'h5', text: 'Allergeni' },
				{
					level: 'small',
					text: 'Glutine, uova, latte, sedano. Chiedi al personale per le alternative.'
				}
			] as Array<{ level: string; text?: string; list?: string[] }>
		}
	}
};
