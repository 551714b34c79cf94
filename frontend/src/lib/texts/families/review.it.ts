// Italian texts of the review screens: top-level groups merged into it.ts.
const n = (count: number) => count.toLocaleString('it-IT');

export const reviewIt = {
	feedback: {
		byTeam: 'Del team',
		filters: { open: 'Da vedere', answered: 'Con risposta', closed: 'Chiuse' },
		statuses: { open: 'Aperta', resolved: 'Risolta', rejected: 'Non accolta', closed: 'Chiusa' },
		openSite: 'Apri il sito e segnala',
		reviewing: 'Revisione aperta nel browser',
		stop: 'Chiudi la revisione',
		otherUrl: "Oppure scrivi l'indirizzo",
		reportOnSite: 'Segnala sul sito',
		steps: ['Apri il sito', 'Clicca cosa non va', 'Scrivi la nota'],
		otherAddress: 'Un altro indirizzo',
		noSites: "Nessun sito indicato: scrivi l'indirizzo da rivedere.",
		howTo:
			'Si apre il sito nel tuo browser con una barra in basso: premi Segnala, clicca cosa non va e scrivi la nota.',
		empty: 'Nessuna segnalazione qui.',
		showOnSite: 'Mostra sul sito',
		reply: 'Rispondi',
		replyPh: 'Scrivi una risposta…',
		resolve: 'Risolta',
		reject: 'Non accolta',
		closeNote: 'Chiudi',
		reopen: 'Riapri',
		verify: 'Verificata',
		addImage: 'Immagine',
		removeImage: "Togli l'immagine",
		afterFix: 'Dopo la correzione',
		tooManyImages: 'Al massimo quattro immagini per risposta.',
		badImage: "Usa un'immagine PNG o JPEG fino a 8 MB.",
		imageFailed: "Risposta inviata, ma un'immagine non è partita.",
		reopenPh: 'Scrivi cosa non va ancora…',
		page: 'Pagina',
		errors: (count: number) =>
			count === 1 ? '1 errore nella pagina' : `${n(count)} errori nella pagina`,
		failed: (count: number) =>
			count === 1 ? '1 richiesta fallita' : `${n(count)} richieste fallite`,
		write: 'Scrivi una segnalazione',
		writeLead:
			"Per quello che non sta in un punto preciso del sito: un testo da cambiare, un'idea, un problema generale.",
		writePh: 'Cosa non va, o cosa vorresti cambiare?',
		typeLabel: 'Tipo',
		types: { design: 'Grafica', behaviour: 'Funzionamento', other: 'Altro' },
		severityLabel: 'Urgenza',
		severity: { low: 'Bassa', medium: 'Media', high: 'Urgente' },
		pageOptional: 'Pagina, se riguarda una pagina (facoltativa)',
		send: 'Invia',
		general: 'Generale',
		ended: 'La revisione è stata chiusa.',
		slow: 'La pagina ci mette troppo a caricare.',
		notSaved: 'Segnalazione non salvata: '
	},
	claude: {
		noFolderOverlay: "Scegli prima la cartella del sito nell'app: Segnalazioni › Claude sul sito.",
		noWebflowMcp: 'Claude Code non ha un server MCP di Webflow collegato: collegalo e riprova.',
		busy: 'Claude sta già lavorando: aspetta che finisca.',
		pick: 'Passala a Claude',
		teamAnswer: 'Claude ti dice',
		proposal: 'Proposta di Claude',
		outcomes: {
			fixed: 'Corretta',
			not_fixed: 'Non da correggere',
			question: "Serve un'informazione"
		},
		confidence: { high: 'sicuro', medium: 'abbastanza sicuro', low: 'poco sicuro' },
		cause: 'Causa',
		markResolved: 'Segna risolta',
		useAnswer: 'Usa come risposta',
		title: 'Claude sul sito',
		noPlatform:
			'Indica il tipo di sito nelle impostazioni del modulo (blocco «Il tuo sito»): per ora lo tratto come un sito in codice.',
		noFolder: 'Scegli la cartella del sito su questo computer: Claude lavora lì.',
		pickFolder: 'Scegli la cartella',
		changeFolder: 'Cambia',
		mcpNames: { webflow: 'Webflow', tarnwick: 'Tarnwick', shopify: 'Shopify', figma: 'Figma' },
		mcpChecking: (name: string) => `Cerco il server MCP di ${name} in Claude Code…`,
		mcpVia: (name: string, server: string) => `${name}: Claude usa il server MCP «${server}».`,
		mcpMissing: (name: string) =>
			`Manca il server MCP di ${name} in Claude Code: senza, Claude non può lavorare su questo sito. Collegalo, poi ricontrolla.`,
		mcpOptional: (name: string) =>
			`Nessun server MCP di ${name} in Claude Code: Claude lavora lo stesso, con meno strumenti.`,
		skillsChecking: 'Controllo le skill in Claude Code…',
		skillsOk: (plugin: string) => `Skill installate (${plugin}).`,
		skillsMissing: (plugin: string) =>
			`Mancano le skill (${plugin}): installale nel Terminale con claude plugin install ${plugin}, poi ricontrolla.`,
		recheck: 'Ricontrolla',
		preparing: 'Preparo le segnalazioni per Claude…',
		working: (count: number) =>
			count === 1
				? 'Claude sta lavorando su 1 segnalazione…'
				: `Claude sta lavorando su ${n(count)} segnalazioni…`,
		stopped: 'Fermato. Le modifiche già fatte restano nella cartella.',
		done: (answers: number, sent: number) =>
			`Claude ha finito: ${n(answers)} risposte su ${n(sent)}. Controlla le modifiche nel repository prima di pubblicare.`,
		failed: (error: string) => `Claude si è fermato con un errore. ${error}`,
		cost: (amount: number) =>
			amount.toLocaleString('it-IT', { style: 'currency', currency: 'USD' }),
		toolNames: {
			Read: 'Legge',
			Edit: 'Modifica',
			Write: 'Scrive',
			Glob: 'Cerca file',
			Grep: 'Cerca',
			TodoWrite: 'Pianifica'
		} as Record<string, string>,
		steeringPh: "Un'indicazione per Claude, se serve (facoltativa)",
		start: (count: number) =>
			count === 1 ? 'Passa a Claude 1 segnalazione' : `Passa a Claude ${n(count)} segnalazioni`,
		hint: 'Claude corregge il codice nella cartella e propone una risposta per ogni segnalazione: la controlli tu prima di mandarla. Niente commit né pubblicazione.'
	}
};
