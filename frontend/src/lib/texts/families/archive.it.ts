// Italian texts of the archive screens: top-level groups merged into it.ts.
const n = (count: number) => count.toLocaleString('it-IT');

export const archiveIt = {
	archivio: {
		unsupported: "L'Vavezoru per ora funziona su Mac con Apple Silicon e su PC Windows a 64 bit.",
		setupTitle: 'Prepara il tuo archivio',
		setupLead:
			'Scarichiamo il motore che legge e indicizza i tuoi documenti e il modello che li rende cercabili: circa 800 MB, una volta sola. I documenti restano su questo computer.',
		setupButton: "Scarica e prepara l'archivio",
		downloadingEngine: 'Scarichiamo il motore…',
		downloadingModel: 'Scarichiamo il modello…',
		starting: "Avviamo l'archivio…",
		tabs: { ask: 'Domande', documents: 'Documenti' },
		add: 'Aggiungi file',
		addLink: 'Aggiungi un link',
		linkLead: "Incolla l'indirizzo di una pagina web: la leggiamo e la teniamo nell'archivio.",
		linkInvalid: 'Serve un indirizzo che inizia con https://',
		addTitle: "Scegli i file da aggiungere all'archivio",
		empty: "L'archivio è vuoto: aggiungi file o link per cominciare.",
		status: {
			queued: 'In coda',
			processing: 'In lettura',
			ready: 'Pronto',
			error: 'Errore'
		},
		pages: (count: number) => (count === 1 ? '1 pagina' : `${n(count)} pagine`),
		remove: 'Togli',
		added: (count: number) =>
			count === 1
				? 'Documento aggiunto: lo stiamo leggendo.'
				: `${n(count)} documenti aggiunti: li stiamo leggendo.`,
		model: 'Modello',
		models: { haiku: 'Haiku 5.5', sonnet: 'Sonnet 5.5', opus: 'Opus 5.5', local: 'Sul computer' },
		modelHint: {
			haiku: 'veloce, va bene quasi sempre',
			sonnet: 'per le domande più articolate',
			opus: 'il più accurato, il più lento',
			local: 'Gemma 4, niente esce dal computer'
		},
		placeholder: 'Chiedi qualcosa sui tuoi documenti…',
		send: 'Invia',
		stop: 'Ferma',
		searching: (query: string) => `Cerca: ${query}`,
		listing: "Guarda l'elenco dei documenti",
		thinking: "Claude sta consultando l'archivio…",
		stopped: 'Domanda fermata.',
		revealFailed:
			'Non siamo riusciti a rimettere i nomi veri nella risposta, quindi non la mostriamo. Fai di nuovo la domanda.',
		askEmpty: 'Fai una domanda: Claude cerca nei tuoi documenti e risponde citando le fonti.',
		noDocs: 'Aggiungi qualche documento prima di fare domande.',
		privacy:
			'Le domande e i passaggi trovati passano dal tuo Claude Code; i documenti restano su questo computer.',
		privacyAnon:
			'Nomi, contatti e dati sensibili dei passaggi li nascondiamo qui prima di Claude; i documenti restano su questo computer.',
		anonymize: 'Nascondi i dati personali',
		hiddenCount: (count: number) =>
			count === 1 ? '1 dato nascosto a Claude' : `${n(count)} dati nascosti a Claude`,
		localTitle: 'Modello sul computer',
		localLead:
			'Con questa memoria le risposte le può dare un modello che gira qui (Gemma 4), senza mandare niente a Claude. Scarichiamo circa 14 GB; tenerlo acceso occupa molta memoria.',
		localOn: 'Acceso: le risposte le dà il modello su questo computer, niente esce dal computer.',
		localTooSmall: (needed: number, has: number) =>
			`Il modello sul computer chiede almeno ${n(needed)} GB di memoria; questo computer ne ha ${n(has)}. Le risposte le dà Claude, con l'anonimizzazione.`,
		localDownload: 'Scarica e accendi',
		localEnable: 'Accendi',
		localDisable: 'Spegni',
		localOnToast: 'Modello sul computer acceso.',
		audioTitle: 'Audio e video',
		audioLead:
			'Per aggiungere registrazioni e video scarichiamo il programma che li trascrive e il suo modello, circa 600 MB. Tutto resta su questo computer.',
		audioOn: 'Attivi: puoi aggiungere MP3, M4A, WAV, MP4 e MOV, li trascriviamo qui.',
		audioEnable: 'Scarica e attiva',
		audioReady: 'Audio e video attivi.',
		engineOutdated:
			"Serve una versione più recente del motore dell'Vavezoru, non ancora disponibile. Riprova tra poco.",
		filters: {
			search: 'Cerca nei documenti',
			kind: 'Tipo',
			kinds: {
				all: 'Tutti',
				pdf: 'PDF',
				docx: 'Word',
				text: 'Testo',
				image: 'Immagini',
				audio: 'Audio',
				video: 'Video',
				link: 'Link'
			},
			count: (shown: number, total: number) => `${n(shown)} su ${n(total)}`,
			clear: 'Togli i filtri',
			none: 'Nessun documento con questi filtri.',
			tag: 'Filtra per questo tag'
		},
		viewer: {
			open: 'Apri il documento',
			openPage: 'Apri la pagina',
			transcript: 'Trascrizione',
			imageText: "Testo dell'immagine",
			nothing: 'Di questo documento non abbiamo niente da mostrare.',
			failed: (error: string) => `Non riusciamo ad aprire il documento: ${error}`
		},
		syncTitle: 'Sincronizzazione tra computer',
		syncLead:
			"Tieni lo stesso archivio sui computer dell'azienda. I file vanno da un computer all'altro cifrati, senza passare dai nostri server, e si allineano quando i computer sono accesi insieme.",
		syncEnable: 'Attiva la sincronizzazione',
		syncDisable: 'Disattiva la sincronizzazione',
		syncShared: (count: number) => `Attiva su questo computer. Documenti allineati: ${n(count)}.`,
		syncInvite: 'Crea un codice per un altro computer',
		syncInviteLead:
			"Incollalo nell'Vavezoru dell'altro computer, con la sincronizzazione attiva. Il codice apre l'archivio a chi lo ha: tienilo per i computer dell'azienda.",
		syncCopy: 'Copia',
		syncCopied: 'Codice copiato.',
		syncJoinLead: 'Hai un codice da un altro computer? Incollalo qui.',
		syncJoinPh: 'Codice di un altro computer',
		syncJoin: 'Collega',
		syncJoined: "Computer collegato: l'archivio si sta allineando.",
		termsTitle: 'Termini sempre nascosti',
		termsLead:
			"Uno per riga: nomi di progetti, prodotti, fornitori. Si aggiungono ai nomi, ai contatti e ai dati che nascondiamo da soli. L'elenco lo vedete e lo cambiate sia voi sia il team.",
		termsPh: 'Progetto Aurora\nFornitore Bianchi Srl',
		termsSave: "Salva l'elenco",
		termsSaved: 'Elenco salvato.',
		termsFailed:
			"Non riusciamo a caricare l'elenco dei termini sempre nascosti. Finché non arriva, domande e tag automatici restano fermi: senza l'elenco quei termini arriverebbero a Claude.",
		newChat: 'Nuova conversazione',
		settings: 'Impostazioni',
		removeEngine: 'Togli il motore',
		removeEngineLead:
			"Liberi lo spazio del motore e del modello. Se tieni l'archivio, i documenti restano e li ritrovi quando lo riscarichi.",
		keepData: "Togli e tieni l'archivio",
		deleteAll: 'Togli e cancella tutto',
		version: (version: string) => `Versione del motore: ${version}`
	}
};
