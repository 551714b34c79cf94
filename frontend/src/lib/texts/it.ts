// Italian dictionary. The English one (en.ts) must have exactly the same keys;
// parity.test.ts walks both trees.
import { SUPPORT_EMAIL } from './support';
import { mergeGroups } from './families/merge';
import { uiIt } from './families/ui.it';
import { appIt } from './families/app.it';
import { blocksIt } from './families/blocks.it';
import { consoleIt } from './families/console.it';
import { callsIt } from './families/calls.it';
import { agentIt } from './families/agent.it';
import { claudeIt } from './families/claude.it';
import { quotesIt } from './families/quotes.it';
import { builderIt } from './families/builder.it';
import { reviewIt } from './families/review.it';
import { archiveIt } from './families/archive.it';

export const it = {
	common: {
		emailUpdates: 'Email sulle novità',
		emailUpdatesHint:
			'Quando aggiorniamo i tuoi moduli: risposte, file, scadenze. Una email per modulo.',
		weeklyDigest: 'Riepilogo settimanale',
		weeklyDigestHint:
			"Il lunedì, un'email con la settimana: cosa abbiamo fatto, cosa ti aspetta, le prossime date.",
		teamOnly: 'Solo team',
		clientOnly: 'Solo cliente',
		retry: 'Riprova',
		cancel: 'Annulla',
		close: 'Chiudi',
		signOut: 'Esci',
		startOver: 'Ricomincia',
		unsaved: 'Modifiche non salvate',
		clearSearch: 'Cancella la ricerca',
		language: 'Lingua'
	},
	frame: {
		poweredBy: 'powered by'
	},
	startup: {
		loading: 'Un attimo…',
		connecting: 'Ti stiamo collegando…',
		offlineTitle: 'Non riusciamo a collegarci.',
		offlineFallback: 'Non riusciamo a caricare il tuo account. Riprova tra poco.',
		stillSignedIn: 'Il tuo accesso è ancora valido.',
		signInAgain: 'Accedi di nuovo',
		updateReady: (version: string) => `È pronta la versione ${version}.`,
		updateFailed: (message: string) => `Aggiornamento non riuscito: ${message}`,
		updateInstall: 'Aggiorna e riavvia',
		updateLater: 'Non ora',
		updating: (version: string) => `Aggiornamento alla versione ${version}.`,
		downloaded: (received: number, total: number) =>
			`${received.toFixed(1)} di ${total.toFixed(1)} MB`,
		downloadStarting: 'Avvio del download…'
	},
	login: {
		title: 'Accedi alla tua app.',
		lead: "Usa l'email della tua azienda: ti mandiamo un codice, senza password.",
		signIn: 'Accedi',
		awaitingTitle: "Completa l'accesso nella finestra che si è aperta.",
		awaitingLead:
			'Inserisci la tua email e il codice che ti arriva. La finestra si chiude da sola quando hai finito.'
	},
	authErrors: {
		BROWSER_OPEN_FAILED: 'Non riusciamo ad aprire la pagina di accesso. Riprova.',
		TIMEOUT: "L'accesso non si è concluso. Riprova quando vuoi.",
		OAUTH_DENIED: "Hai annullato l'accesso. Puoi riprovare quando vuoi.",
		OAUTH_ERROR: `L'accesso è stato rifiutato. Scrivici a ${SUPPORT_EMAIL} e lo sistemiamo.`,
		STATE_MISMATCH:
			"La risposta dell'accesso non corrisponde alla richiesta: per sicurezza ci siamo fermati. Riprova.",
		STATE_EXPIRED: 'Il collegamento di accesso è scaduto. Riprova.',
		NONCE_MISMATCH:
			"Non riusciamo a verificare la risposta dell'accesso: per sicurezza ci siamo fermati. Riprova.",
		CODE_EXCHANGE_FAILED: 'Il collegamento di accesso è già stato usato o è scaduto. Riprova.',
		CLIENT_MISCONFIGURED: `L'app non è configurata bene per l'accesso. Scrivici a ${SUPPORT_EMAIL}.`,
		NETWORK_UNAVAILABLE: 'Non riusciamo a collegarci. Controlla la connessione e riprova.',
		SHOPIFY_UNAVAILABLE: 'Il servizio di accesso non risponde. Riprova tra un minuto.'
	},
	sessionFailures: {
		session_expired: 'La sessione è scaduta. Accedi di nuovo.',
		network_unavailable: 'Non riusciamo a collegarci. Controlla la connessione e riprova.',
		shopify_unavailable: 'Il servizio di accesso non risponde. Riprova tra un minuto.'
	},
	errorPage: {
		title: 'Qualcosa non ha funzionato',
		lead: "Questa schermata si è interrotta. Abbiamo già avvisato il team Quilo: riprova, oppure torna all'inizio.",
		notFoundTitle: 'Pagina non trovata',
		notFoundLead: "Questa pagina non c'è. Torna all'inizio e riprova da lì.",
		retry: 'Riprova',
		home: "Torna all'inizio",
		detail: 'Dettagli per il team'
	},
	about: {
		menu: 'Versione e novità',
		title: 'Versione e novità',
		running: (version: string) => `Stai usando la versione ${version}.`,
		idle: "Controlliamo da soli all'avvio; puoi anche cercarli adesso.",
		check: 'Cerca aggiornamenti',
		checking: 'Cerchiamo una versione nuova…',
		latest: "Hai l'ultima versione.",
		available: (version: string) => `C'è la versione ${version}.`,
		install: 'Installa e riavvia',
		installing: "Scarichiamo l'aggiornamento…",
		current: 'In uso',
		teamOnly: 'Solo team'
	},
	app: {
		companies: 'Aziende',
		home: 'Home',
		modules: 'Moduli',
		groups: {
			sites: 'Progetti web',
			messaging: 'Messaggistica',
			admin: 'Amministrazione',
			integrations: 'Integrazioni',
			other: 'Altri moduli'
		},
		noModulesNav: 'Nessun modulo attivo.',
		greeting: (hour: number, name?: string | null) =>
			`${hour < 13 ? 'Buongiorno' : hour < 18 ? 'Buon pomeriggio' : 'Buonasera'}${name ? `, ${name}` : ''}!`,
		homeLead: (company: string) => `Cosa facciamo oggi per ${company}?`,
		findModule: 'Cerca tra i tuoi moduli',
		noModuleFound: 'Nessun modulo con questo nome.',
		noModulesTitle: (company: string) => `Nessun modulo attivo per ${company}.`,
		noModulesLead:
			'Quando attiviamo un modulo per la tua azienda, lo trovi qui e nel menu a sinistra.',
		yourModules: 'I tuoi moduli',
		modulesError: 'Non riusciamo a caricare i moduli. Riprova tra poco.',
		comingSoon:
			"Questo modulo è attivo: la sua schermata arriva con il prossimo aggiornamento dell'app.",
		noCompanyTitle: "Il tuo account non è ancora collegato a un'azienda.",
		noCompanyLead: (email: string) =>
			`Hai fatto l'accesso come ${email}. Scrivici a ${SUPPORT_EMAIL} e colleghiamo il tuo account alla tua azienda.`
	},
	format: {
		toolbar: 'Formattazione',
		bold: 'Grassetto',
		italic: 'Corsivo',
		list: 'Elenco',
		link: 'Link'
	},
	// Each screen family keeps its groups in families/.
	...mergeGroups(
		uiIt,
		appIt,
		blocksIt,
		consoleIt,
		callsIt,
		agentIt,
		claudeIt,
		quotesIt,
		builderIt,
		reviewIt,
		archiveIt
	)
};
