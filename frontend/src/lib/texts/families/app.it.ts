// Italian texts of the app screens: top-level groups merged into it.ts.
const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export const appIt = {
	sidebar: { toggle: 'Mostra o nascondi il menu' },
	moduleStatus: {
		trial: 'In prova',
		trialUntil: (date: string) => `In prova fino al ${date}`
	},
	messages: {
		title: 'Richieste',
		nav: 'Richieste',
		lead: 'Scrivi qui al team Quilo: ogni argomento è una richiesta a sé. Ti rispondiamo di solito entro un giorno lavorativo.',
		leadAdmin:
			"Le richieste del cliente e le tue. Quando rispondi, i suoi contatti ricevono un'email.",
		unreadLabel: (n: number) => (n === 1 ? '1 richiesta da leggere' : `${n} richieste da leggere`),
		writeAbout: 'Scrivi a Quilo su questo',
		writeAboutAdmin: 'Scrivi al cliente su questo',
		sent: 'Richiesta inviata.',
		show: 'Apri',
		loadError: 'Non riusciamo a caricare le richieste. Riprova tra poco.',
		empty: 'Nessuna richiesta per ora. Quando ti serve qualcosa dal team Quilo, scrivici da qui.',
		emptyAdmin: 'Nessuna richiesta con questo cliente. Puoi aprirne una tu.',
		firstMessage: 'Apri la prima richiesta',
		filters: { open: 'Aperte', closed: 'Chiuse', all: 'Tutte' },
		newThread: 'Nuova richiesta',
		noneInFilter: 'Nessuna richiesta qui.',
		pick: 'Scegli una richiesta a sinistra.',
		openContext: (label: string) => `Apri ${label}`,
		quilo: 'Quilo',
		waiting: (n: number) =>
			n < 1
				? "Aspetta da meno di un'ora"
				: n === 1
					? 'Aspetta da 1 ora lavorativa'
					: `Aspetta da ${n} ore lavorative`,
		waitingLabel: (n: number) => `Una richiesta aspetta la nostra risposta da ${n} ore lavorative`,
		closed: 'Chiusa',
		back: 'Tutte le richieste',
		resolve: 'Segna come risolta',
		reopen: 'Riapri',
		delete: 'Elimina',
		messageCount: (n: number) => `${n} ${plural(n, 'messaggio', 'messaggi')}`,
		you: 'tu',
		closedNote: 'Questa richiesta è chiusa. Se rispondi, la riapri.',
		reply: 'Rispondi',
		replyPlaceholder: 'Scrivi la tua risposta…',
		replyHint: 'Il team Quilo riceve una notifica e ti risponde qui.',
		replyHintAdmin: "I contatti del cliente ricevono un'email con la tua risposta.",
		resolved: 'Richiesta chiusa.',
		reopened: 'Richiesta riaperta.',
		deleteTitle: (subject: string) => `Eliminare «${subject}»?`,
		deleteLead: 'La richiesta sparisce per te e per il cliente. Si eliminano solo quelle chiuse.',
		deleted: 'Richiesta eliminata.',
		newTitle: 'Nuova richiesta',
		newLead: 'Raccontaci cosa ti serve: ti rispondiamo qui e via email.',
		newLeadAdmin: "Il cliente riceve un'email e trova la richiesta nell'app.",
		subject: 'Oggetto',
		subjectPlaceholder: 'Di cosa si tratta?',
		about: 'Riguarda',
		aboutNone: 'Nessun modulo in particolare',
		body: 'Messaggio',
		bodyPlaceholder: 'Scrivi con calma: puoi andare a capo e usare il markdown.',
		send: 'Invia',
		attach: 'Allega',
		removeFile: 'Togli',
		saveFile: 'Salva nei Download'
	},
	todo: {
		title: 'Da fare per te',
		untitled: 'Senza titolo',
		blocking: 'blocca il lavoro',
		all: (n: number) => `Mostra tutte (${n})`,
		fewer: 'Mostra meno',
		kinds: {
			question: 'Domanda',
			approve: 'Da approvare',
			task: 'Da fare',
			verify: 'Da controllare',
			answer: 'Leggi la risposta',
			reply: 'Nuova risposta'
		}
	},
	tutorials: {
		card: (duration: string) => `Un video di ${duration} su come usare questo modulo.`,
		play: 'Guarda il video',
		close: 'Chiudi',
		watch: 'Guarda come funziona',
		unseen: 'Video non ancora visto',
		replay: 'Rivedi',
		seek: 'Avanzamento',
		position: (time: string, duration: string, chapter: string | null) =>
			`${time} di ${duration}${chapter ? `, capitolo: ${chapter}` : ''}`,
		resume: 'Riproduci',
		pause: 'Pausa',
		mute: "Disattiva l'audio",
		unmute: "Attiva l'audio",
		volume: 'Volume',
		volumeNow: (percent: number) => `Volume ${percent}%`,
		muted: 'Audio disattivato',
		soundOn: 'Audio attivo',
		speed: (rate: string) => `Velocità: ${rate}×`,
		captionsOn: 'Mostra i sottotitoli',
		captionsOff: 'Nascondi i sottotitoli',
		fullscreen: 'Schermo intero',
		exitFullscreen: 'Esci dallo schermo intero',
		chapters: 'Capitoli',
		chapterAt: (title: string, start: string) => `${title}, a ${start}`
	},
	profile: {
		menu: 'Profilo',
		title: 'Il tuo profilo',
		lead: 'Nome, telefono e foto con cui ti vedono il team Quilo e la tua azienda.',
		firstName: 'Nome',
		lastName: 'Cognome',
		phone: 'Telefono',
		email: 'Email',
		phoneInvalid: 'Questo numero non sembra valido per il paese scelto.',
		phonePlaceholder: '333 123 4567',
		country: 'Paese',
		countrySearch: 'Cerca un paese o un prefisso',
		countryNone: 'Nessun paese trovato',
		photoChange: 'Cambia foto',
		photoRemove: 'Togli foto',
		photoType: 'La foto deve essere PNG, JPG o WebP.',
		save: 'Salva',
		saved: 'Profilo aggiornato'
	},
	palette: {
		title: 'Vai a…',
		description: 'Cerca un modulo, una sezione o una pagina e premi Invio per aprirla.',
		placeholder: 'Cerca company, moduli, azioni…',
		placeholderClient: 'Cerca un modulo…',
		empty: 'Nessun risultato.',
		navigation: 'Vai a',
		modules: 'Moduli',
		sections: 'Sezioni dei moduli',
		companies: 'Company',
		actions: 'Azioni',
		inCompany: (company: string) => company,
		otherCompanies: 'Altre company',
		writeClient: 'Scrivi al cliente',
		addContact: 'Aggiungi un contatto'
	},
	phoneApps: {
		menu: 'Quilo sul telefono',
		title: 'Quilo sul telefono',
		lead: 'Inquadra il codice con la fotocamera del telefono: si apre lo store giusto.',
		cardTitle: 'Inquadra e scarica Quilo',
		cardLead: 'Apri la fotocamera del telefono e inquadra il codice: si apre lo store giusto.',
		qrAlt: 'Codice QR per scaricare Quilo sul telefono',
		or: 'oppure',
		hide: 'Nascondi'
	},
	claudeConnect: {
		menu: 'Quilo in Claude',
		title: 'Quilo in Claude',
		lead: 'Collega Quilo al tuo account Claude: potrai chiedere dei tuoi moduli in ogni conversazione.',
		cardTitle: 'Usa Quilo in Claude',
		cardLead: 'Chiedi a Claude dei tuoi moduli, dal computer e dal telefono.',
		address: 'Indirizzo del connettore',
		copy: "Copia l'indirizzo",
		copied: 'Indirizzo copiato',
		opened: 'Indirizzo copiato: incollalo nei Connettori di Claude.',
		stepOpen: 'In Claude apri Personalizza, poi Connettori.',
		stepAdd:
			"Premi +, scegli «Aggiungi connettore personalizzato», chiamalo Quilo e incolla l'indirizzo.",
		stepSignIn: 'Accedi con il tuo account Quilo quando Claude te lo chiede.',
		connect: 'Collega a Claude',
		hide: 'Nascondi'
	},
	notify: {
		setting: 'Notifiche sul computer',
		settingHint: "Nuove risposte e domande, quando l'app è in secondo piano.",
		newQuestion: 'Il team ti ha fatto una domanda',
		newReply: 'Nuova risposta da Quilo',
		fromCompany: (name: string) => `Nuovo messaggio da ${name}`,
		openRequests: 'Aprila in Richieste.'
	},
	viewAs: {
		banner: (name: string) =>
			`Stai vedendo l'app come un contatto di ${name}: qui si guarda e basta.`,
		back: "Torna all'admin",
		open: 'Vedi come il cliente'
	},
	brand: {
		export: 'Scarica brand.md',
		exportHint:
			'Colori, caratteri e regole del tuo brand in un file da dare a Claude o a chi lavora per te.',
		exported: 'brand.md salvato nella cartella Download.'
	},
	// Keys other screens share, kept here until their families define the groups.
	builder: { newSite: 'Nuovo sito' },
	calls: {
		upcoming: 'Chiamate in programma',
		with: (name: string) => `Con ${name}`,
		join: 'Entra',
		rejoinCall: 'Rientra'
	},
	modules: {
		site_builder: {
			name: 'Sito web',
			description: 'Il tuo sito, costruito e aggiornato con Claude sul tuo computer.',
			cta: 'Apri i tuoi siti'
		},
		site_feedback: {
			name: 'Revisione del sito',
			description: 'Segna sul sito cosa cambiare: noi lo sistemiamo e ti avvisiamo.',
			cta: 'Lascia un commento'
		},
		whatsapp: {
			name: 'Assistente WhatsApp',
			description: "L'assistente che risponde ai tuoi clienti su WhatsApp, anche di notte.",
			cta: "Guarda l'assistente"
		},
		telegram: {
			name: 'Assistente Telegram',
			description: 'Il bot Telegram per il tuo team: domande, spese e approvazioni in chat.',
			cta: 'Guarda il bot'
		},
		quotes: {
			name: 'Preventivi',
			description: 'Preventivi preparati con Claude a partire dalle richieste dei clienti.',
			cta: 'Apri i preventivi'
		},
		mcp: {
			name: 'Strumenti collegati',
			description: 'I servizi che Claude può usare per te, collegati in un clic.',
			cta: 'Collega uno strumento'
		},
		archivio: {
			name: 'Archivio documenti',
			description: 'I documenti della tua azienda, sul tuo computer, trovati in un attimo.',
			cta: "Apri l'archivio"
		},
		progetto: {
			name: 'Progetto',
			description: 'Il lavoro in corso con noi: attività, scadenze e file in un posto solo.',
			cta: 'Segui il progetto'
		},
		manutenzione: {
			name: 'Manutenzione',
			description: 'Aggiornamenti, copie di sicurezza e controlli del tuo sito, mese per mese.',
			cta: 'Vedi gli interventi'
		},
		conformita: {
			name: 'Conformità',
			description: 'Privacy, cookie e accessibilità: cosa è a posto e cosa manca.',
			cta: 'Controlla lo stato'
		},
		analisi: {
			name: 'Analisi',
			description: "Come lavora la tua azienda oggi e dove l'AI ti fa risparmiare tempo.",
			cta: "Leggi l'analisi"
		},
		automazioni: {
			name: 'Automazioni',
			description: 'I lavori ripetitivi che girano da soli, collegati ai tuoi strumenti.',
			cta: 'Vedi le automazioni'
		},
		onboarding: {
			name: 'Avvio',
			description: 'I primi passi con Quilo: cosa ci serve da te e cosa facciamo noi.',
			cta: 'Inizia da qui'
		},
		bandi: {
			name: 'Bandi',
			description: 'I bandi e i contributi adatti alla tua azienda, con le scadenze.',
			cta: 'Guarda i bandi'
		},
		contenuti: {
			name: 'Contenuti',
			description: 'Articoli, post e newsletter: il piano, le bozze e cosa è uscito.',
			cta: 'Apri il piano'
		},
		fatture: {
			name: 'Fatture',
			description: 'Fatture e pagamenti con noi, sempre a portata di mano.',
			cta: 'Vedi le fatture'
		},
		brand: {
			name: 'Brand',
			description: 'Colori, caratteri e tono della tua azienda, pronti per chi crea per te.',
			cta: 'Apri il brand'
		}
	}
};
