// Italian texts of the quotes screens: top-level groups merged into it.ts.
const n = (count: number) => count.toLocaleString('it-IT');

export const quotesIt = {
	quotes: {
		loading: 'Carichiamo i preventivi…',
		tabs: {
			quotes: 'Preventivi',
			catalog: 'Prodotti e servizi',
			settings: 'Impostazioni'
		},
		new: 'Nuovo preventivo',
		creating: 'Creiamo il preventivo…',
		fromText: 'Dal testo di una richiesta',
		fromTextLead:
			"Incolla l'email o gli appunti della telefonata: Claude la legge su questo computer, cerca i prodotti nel catalogo e prepara la bozza. Le righe le controlli tu prima di mandarla.",
		fromTextPh: 'Buongiorno, ci servirebbero 20 confezioni di…',
		makeDraft: 'Prepara la bozza',
		drafting: 'Preparo la bozza…',
		noCatalog:
			'Il catalogo è vuoto: le righe si scrivono a mano finché non colleghi i prodotti in «Prodotti e servizi».',
		kpi: {
			all: 'Preventivi',
			accepted: 'Accettati',
			pending: 'In attesa di risposta',
			rate: 'Accettazione',
			drafts: (count: number) => (count === 1 ? 'una bozza' : `${n(count)} bozze`),
			count: (count: number) => (count === 1 ? 'un preventivo' : `${n(count)} preventivi`),
			rateNote: 'sui preventivi con una risposta'
		},
		filterAll: 'Tutti',
		empty: 'Ancora nessun preventivo.',
		number: 'Numero',
		customer: 'Cliente',
		date: 'Data',
		status: 'Stato',
		total: 'Totale',
		statuses: {
			draft: 'Bozza',
			sent: 'Inviato',
			accepted: 'Accettato',
			rejected: 'Rifiutato'
		},
		searchPh: 'Cerca per numero, cliente o note',
		sortLabel: 'Ordina',
		sorts: {
			recent: 'Più recenti',
			oldest: 'Meno recenti',
			updated: 'Modificati di recente',
			total_desc: 'Importo più alto',
			total_asc: 'Importo più basso',
			customer: 'Cliente, dalla A'
		},
		noMatch: 'Nessun preventivo corrisponde alla ricerca.',
		more: (shown: number, total: number) => `Mostra altri (${n(shown)} di ${n(total)})`,
		deleted: 'Preventivo eliminato.',

		title: (prefix: string, number: number, year: number) =>
			`Preventivo ${prefix}${number}/${year}`,
		backToList: 'Torna ai preventivi',
		pdf: 'PDF',
		pdfEmpty: 'Il PDF è arrivato vuoto: non abbiamo salvato niente. Riprova.',
		duplicate: 'Duplica',
		save: 'Salva',
		saved: 'Preventivo salvato.',
		leaveTitle: 'Uscire dal preventivo?',
		leaveLead: 'In questo preventivo ci sono modifiche non salvate.',
		leaveSave: 'Salva e continua',
		leaveDiscard: 'Lascia perdere le modifiche',
		deleteTitle: (title: string) => `Eliminare ${title}?`,
		deleteLead: 'Il numero non viene riusato: il preventivo successivo prende il numero dopo.',
		unmatched: (words: string) =>
			`Non abbiamo trovato nel catalogo: ${words}. Le righe ci sono con le parole del cliente e prezzo zero: completale tu.`,
		customerFields: {
			company: 'Azienda',
			name: 'Referente',
			vat: 'Partita IVA',
			email: 'Email',
			phone: 'Telefono',
			address: 'Indirizzo'
		},
		terms: 'Condizioni',
		validUntil: 'Valido fino al',
		notes: 'Note',
		lines: 'Righe',
		pickPh: 'Aggiungi dal catalogo: scrivi un prodotto o un codice',
		description: 'Descrizione',
		qty: 'Q.tà',
		um: 'U.m.',
		price: 'Prezzo netto',
		discount: 'Sconto %',
		vat: 'IVA %',
		amount: 'Importo',
		noLines: 'Nessuna riga: aggiungi dal catalogo o scrivine una.',
		freeLine: 'Scrivi una riga',
		removeLine: 'Togli la riga',
		net: 'Imponibile',
		vatOn: (rate: number, base: string) => `IVA ${rate}% su ${base}`,
		easyfatt: {
			tab: 'Easyfatt',
			title: 'Collegamento con Danea Easyfatt',
			lead: 'Easyfatt manda qui prodotti, prezzi e giacenze, e scarica da qui i preventivi pronti. Lo vede solo il team: gli indirizzi e la password li copi tu nelle impostazioni di Easyfatt del cliente.',
			none: 'Easyfatt non è ancora collegato.',
			create: 'Crea il collegamento',
			regenerate: 'Nuovi login e password',
			regenerateTitle: 'Creare nuovi login e password?',
			regenerateLead:
				'Quelli di adesso smettono subito di funzionare: in Easyfatt vanno incollati quelli nuovi, sia per i prodotti sia per gli ordini.',
			regenerated: 'Nuovi login e password pronti: incollali in Easyfatt.',
			productsTitle: 'Prodotti verso Quilo',
			productsSteps:
				'In Easyfatt apri Strumenti › Aggiorna prodotti su e-commerce › Impostazioni e incolla indirizzo, login e password. Ogni invio aggiorna il catalogo che usano i preventivi.',
			quotesTitle: 'Preventivi verso Easyfatt',
			quotesSteps:
				'In Easyfatt apri Strumenti › Scarica ordini da e-commerce › Impostazioni e incolla indirizzo, login e password. Easyfatt li prende come preventivi.',
			exported: (statuses: string) =>
				`Arrivano in Easyfatt i preventivi in questi stati: ${statuses}. Le bozze restano in Quilo.`,
			address: 'Indirizzo',
			login: 'Login',
			password: 'Password',
			secret:
				'Non mandare questi dati per email o chat: chi li ha legge i preventivi e cambia il catalogo.',
			productsLast: (date: string, count: number, total: number) =>
				`Ultimo invio il ${date}: ${n(count)} voci, ${n(total)} prodotti in catalogo.`,
			quotesLast: (date: string, count: number) =>
				`Ultimo scaricamento il ${date}: ${n(count)} preventivi.`,
			lastError: (date: string, error: string) => `Il ${date} non è andato a buon fine: ${error}`,
			neverProducts: 'Easyfatt non ha ancora mandato prodotti.',
			neverQuotes: 'Easyfatt non ha ancora scaricato preventivi.'
		},
		settings: {
			issuer: 'Chi emette i preventivi',
			issuerLead: 'Compare in testa al PDF.',
			issuerFields: {
				name: 'Ragione sociale',
				vat: 'Partita IVA',
				email: 'Email',
				phone: 'Telefono',
				address: 'Indirizzo',
				iban: 'IBAN'
			},
			defaults: 'Valori di partenza di un nuovo preventivo',
			prefix: 'Prefisso del numero',
			vat: 'IVA %',
			validityDays: 'Validità (giorni)',
			priceField: 'Listino',
			priceFieldHelp:
				"Le righe prendono il prezzo netto di questo listino; se c'è solo quello con IVA, lo scorporiamo.",
			payment: 'Condizioni di pagamento',
			notes: 'Note standard'
		}
	}
};
