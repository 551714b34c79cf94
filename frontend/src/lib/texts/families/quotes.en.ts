// English texts of the quotes screens, with the same keys as quotes.it.ts.
import type { quotesIt } from './quotes.it';

const n = (count: number) => count.toLocaleString('en-GB');

export const quotesEn: typeof quotesIt = {
	quotes: {
		loading: 'Loading quotes…',
		tabs: {
			quotes: 'Quotes',
			catalog: 'Products and services',
			settings: 'Settings'
		},
		new: 'New quote',
		creating: 'Creating the quote…',
		fromText: "From a request's text",
		fromTextLead:
			'Paste the email or the notes from the call: Claude reads it on this computer, finds the products in the catalogue and prepares the draft. You check the lines before sending it.',
		fromTextPh: "Hello, we'd need 20 packs of…",
		makeDraft: 'Prepare the draft',
		drafting: 'Preparing the draft…',
		noCatalog:
			'The catalogue is empty: lines are written by hand until you connect the products in «Products and services».',
		kpi: {
			all: 'Quotes',
			accepted: 'Accepted',
			pending: 'Awaiting an answer',
			rate: 'Acceptance',
			drafts: (count: number) => (count === 1 ? 'one draft' : `${n(count)} drafts`),
			count: (count: number) => (count === 1 ? 'one quote' : `${n(count)} quotes`),
			rateNote: 'of the quotes with an answer'
		},
		filterAll: 'All',
		empty: 'No quotes yet.',
		number: 'Number',
		customer: 'Customer',
		date: 'Date',
		status: 'Status',
		total: 'Total',
		statuses: {
			draft: 'Draft',
			sent: 'Sent',
			accepted: 'Accepted',
			rejected: 'Rejected'
		},
		searchPh: 'Search by number, customer or notes',
		sortLabel: 'Sort',
		sorts: {
			recent: 'Newest',
			oldest: 'Oldest',
			updated: 'Recently edited',
			total_desc: 'Highest amount',
			total_asc: 'Lowest amount',
			customer: 'Customer, A to Z'
		},
		noMatch: 'No quote matches the search.',
		more: (shown: number, total: number) => `Show more (${n(shown)} of ${n(total)})`,
		deleted: 'Quote deleted.',

		title: (prefix: string, number: number, year: number) => `Quote ${prefix}${number}/${year}`,
		backToList: 'Back to the quotes',
		pdf: 'PDF',
		pdfEmpty: 'The PDF came back empty: nothing was saved. Try again.',
		duplicate: 'Duplicate',
		save: 'Save',
		saved: 'Quote saved.',
		leaveTitle: 'Leave this quote?',
		leaveLead: 'This quote has unsaved changes.',
		leaveSave: 'Save and go on',
		leaveDiscard: 'Discard the changes',
		deleteTitle: (title: string) => `Delete ${title}?`,
		deleteLead: "The number isn't reused: the next quote takes the one after.",
		unmatched: (words: string) =>
			`Not found in the catalogue: ${words}. The lines are there with the customer's words and a zero price: fill them in.`,
		customerFields: {
			company: 'Company',
			name: 'Contact person',
			vat: 'VAT number',
			email: 'Email',
			phone: 'Phone',
			address: 'Address'
		},
		terms: 'Terms',
		validUntil: 'Valid until',
		notes: 'Notes',
		lines: 'Lines',
		pickPh: 'Add from the catalogue: type a product or a code',
		description: 'Description',
		qty: 'Qty',
		um: 'Unit',
		price: 'Net price',
		discount: 'Discount %',
		vat: 'VAT %',
		amount: 'Amount',
		noLines: 'No lines: add from the catalogue or write one.',
		freeLine: 'Write a line',
		removeLine: 'Remove the line',
		net: 'Net',
		vatOn: (rate: number, base: string) => `VAT ${rate}% on ${base}`,
		easyfatt: {
			tab: 'Easyfatt',
			title: 'Danea Easyfatt connection',
			lead: "Easyfatt sends products, prices and stock here, and downloads the ready quotes from here. Only the team sees this: you copy the addresses and password into the client's Easyfatt settings.",
			none: 'Easyfatt is not connected yet.',
			create: 'Create the connection',
			regenerate: 'New login and password',
			regenerateTitle: 'Make a new login and password?',
			regenerateLead:
				'The current ones stop working at once: paste the new ones into Easyfatt, for the products and for the orders.',
			regenerated: 'New login and password ready: paste them into Easyfatt.',
			productsTitle: 'Products to Quilo',
			productsSteps:
				'In Easyfatt open Strumenti › Aggiorna prodotti su e-commerce › Impostazioni and paste the address, login and password. Each upload updates the catalogue the quotes use.',
			quotesTitle: 'Quotes to Easyfatt',
			quotesSteps:
				'In Easyfatt open Strumenti › Scarica ordini da e-commerce › Impostazioni and paste the address, login and password. Easyfatt takes them in as preventivi.',
			exported: (statuses: string) =>
				`Quotes in these statuses reach Easyfatt: ${statuses}. Drafts stay in Quilo.`,
			address: 'Address',
			login: 'Login',
			password: 'Password',
			secret:
				"Don't send these by email or chat: whoever has them can read the quotes and change the catalogue.",
			productsLast: (date: string, count: number, total: number) =>
				`Last upload on ${date}: ${n(count)} items, ${n(total)} products in the catalogue.`,
			quotesLast: (date: string, count: number) => `Last download on ${date}: ${n(count)} quotes.`,
			lastError: (date: string, error: string) => `On ${date} it didn't go through: ${error}`,
			neverProducts: 'Easyfatt has not sent any products yet.',
			neverQuotes: 'Easyfatt has not downloaded any quotes yet.'
		},
		settings: {
			issuer: 'Who issues the quotes',
			issuerLead: 'Shown at the top of the PDF.',
			issuerFields: {
				name: 'Company name',
				vat: 'VAT number',
				email: 'Email',
				phone: 'Phone',
				address: 'Address',
				iban: 'IBAN'
			},
			defaults: 'Starting values of a new quote',
			prefix: 'Number prefix',
			vat: 'VAT %',
			validityDays: 'Valid for (days)',
			priceField: 'Price list',
			priceFieldHelp:
				"Lines take this list's net price; if only the VAT-inclusive one exists, we take the VAT out.",
			payment: 'Payment terms',
			notes: 'Standard notes'
		}
	}
};
