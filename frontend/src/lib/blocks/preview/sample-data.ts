// Sample modules for the "/preview" page: every block type this folder draws,
// with a few items each, so the screens can be seen without the servers.
import type { Block } from '../types';
import type { SampleModule } from './sample-env';

const text = (value: string) => new TextEncoder().encode(value);
const DAY = 86_400;

function isoDay(offsetDays: number): string {
	const d = new Date(Date.now() + offsetDays * DAY * 1000);
	return d.toISOString().slice(0, 10);
}

const LOGO = `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120"><rect width="120" height="120" rx="24" fill="#0067dd"/><circle cx="60" cy="60" r="30" fill="#fff"/></svg>`;

export const SAMPLE_BLOCKS: Block[] = [
	{
		key: 'files',
		type: 'files',
		title: { it: 'File', en: 'Files' },
		description: {},
		visibility: 'client_write'
	},
	{
		key: 'gallery',
		type: 'files',
		title: { it: 'Immagini', en: 'Images' },
		description: {},
		visibility: 'client_write',
		gallery: true
	},
	{
		key: 'timeline',
		type: 'timeline',
		title: { it: 'Scadenze', en: 'Dates' },
		description: {},
		visibility: 'client_write'
	},
	{
		key: 'form',
		type: 'form',
		title: { it: 'Questionario', en: 'Questionnaire' },
		description: {},
		visibility: 'client_write',
		questions: [
			{ key: 'goal', label: 'Qual è l’obiettivo del sito?', long: true },
			{ key: 'audience', label: 'A chi ti rivolgi?', help: 'Clienti, rivenditori, altro.' },
			{ key: 'deadline', label: 'Entro quando?' }
		]
	},
	{
		key: 'notes',
		type: 'notes',
		title: { it: 'Note', en: 'Notes' },
		description: {},
		visibility: 'client_write'
	},
	{
		key: 'links',
		type: 'links',
		title: { it: 'Link', en: 'Links' },
		description: {},
		visibility: 'client_write'
	},
	{
		key: 'automations',
		type: 'automations',
		title: { it: 'Automazioni', en: 'Automations' },
		description: {},
		visibility: 'client_read'
	},
	{
		key: 'info',
		type: 'info',
		title: { it: 'Il progetto', en: 'The project' },
		description: {},
		visibility: 'client_read',
		fields: [
			{
				key: 'site',
				type: 'links',
				label: { it: 'Sito', en: 'Site' },
				value: [
					{ url: 'https://example.com', label: 'Sito in produzione' },
					{ url: 'https://example.org/prova', label: 'Ambiente di prova' }
				]
			},
			{ key: 'plan', type: 'text', label: { it: 'Piano', en: 'Plan' }, value: 'Manutenzione Pro' },
			{
				key: 'brief',
				type: 'textarea',
				label: { it: 'Obiettivi', en: 'Goals' },
				value: '- Vendere online\n- Raccogliere contatti'
			}
		]
	},
	{
		key: 'board',
		type: 'kanban',
		title: { it: 'Lavori', en: 'Work' },
		description: {},
		visibility: 'client_write',
		columns: [
			{ key: 'todo', title: { it: 'Da fare', en: 'To do' } },
			{ key: 'doing', title: { it: 'In corso', en: 'In progress' } },
			{ key: 'done', title: { it: 'Fatto', en: 'Done' }, done: true }
		]
	},
	{
		key: 'questions',
		type: 'questions',
		title: { it: 'Domande', en: 'Questions' },
		description: {},
		visibility: 'client_write'
	},
	{
		key: 'report',
		type: 'report',
		title: { it: 'Report', en: 'Reports' },
		description: {},
		visibility: 'client_read'
	},
	{
		key: 'palette',
		type: 'palette',
		title: { it: 'Colori', en: 'Colours' },
		description: {},
		visibility: 'client_read'
	},
	{
		key: 'typography',
		type: 'typography',
		title: { it: 'Caratteri', en: 'Typefaces' },
		description: {},
		visibility: 'client_read'
	},
	{
		key: 'credentials',
		type: 'credentials',
		title: { it: 'Credenziali', en: 'Credentials' },
		description: {},
		visibility: 'client_write'
	}
];

export function sampleModule(instance: string): SampleModule {
	const now = Math.floor(Date.now() / 1000);
	const file = (id: string, name: string, type: string, body: string, days: number) => ({
		id,
		data: { name, type, size: text(body).byteLength, folder: null, version: 1 },
		createdAt: now - days * DAY
	});
	const csv = 'Prodotto;Prezzo;Disponibile\nSedia;49,90;sì\nTavolo;189,00;no\n';
	const md = '# Brief\n\nIl sito presenta **tre linee** di prodotti.\n\n- Sedie\n- Tavoli\n';
	return {
		instance,
		blocks: SAMPLE_BLOCKS,
		items: {
			files: [
				{ id: `${instance}-folder`, data: { kind: 'folder', name: 'Contratti', parent: null } },
				file(`${instance}-brief`, 'brief.md', 'text/markdown', md, 2),
				file(`${instance}-prices`, 'listino.csv', 'text/csv', csv, 1),
				file(`${instance}-readme`, 'leggimi.txt', 'text/plain', 'Testo di prova.', 0)
			],
			gallery: [file(`${instance}-logo`, 'logo.svg', 'image/svg+xml', LOGO, 0)],
			timeline: [
				{
					data: {
						date: isoDay(7),
						title: 'Consegna dei testi',
						description: 'Testi di **home** e chi siamo.'
					}
				},
				{ data: { date: isoDay(0), title: 'Riunione di avvio', description: '' } },
				{ data: { date: isoDay(-10), title: 'Firma del preventivo', description: '' } }
			],
			board: [
				{ data: { title: 'Testi della home', column: 'todo', due: isoDay(3) }, position: 1 },
				{
					data: {
						title: 'Nuovo logo',
						column: 'doing',
						description: 'Versione **scura** e chiara.'
					},
					position: 1
				},
				{ data: { title: 'Dominio', column: 'done' }, position: 1 }
			],
			questions: [
				{
					data: {
						question: 'Preferite il menu in alto o laterale?',
						choices: ['In alto', 'Laterale'],
						blocking: true,
						status: 'open'
					}
				}
			],
			report: [
				{
					data: {
						period: isoDay(-31).slice(0, 7),
						status: 'published',
						summary: 'Un mese tranquillo: **tutto aggiornato**.',
						entries: [
							{
								id: 'e1',
								date: isoDay(-35),
								kind: 'security',
								title: 'Aggiornato WordPress',
								detail: ''
							},
							{
								id: 'e2',
								date: isoDay(-33),
								kind: 'backup',
								title: 'Backup verificato',
								detail: ''
							}
						]
					}
				}
			],
			palette: [
				{
					data: { name: 'Blu', hex: '#0067DD', role: 'Il colore del marchio', share: 60 },
					position: 1
				},
				{ data: { name: 'Carta', hex: '#F2E8D5', role: 'Il fondo', share: 40 }, position: 2 }
			],
			typography: [
				{ data: { family: 'Geist', role: 'Titoli e testi', weights: 'Regular 400, SemiBold 600' } },
				{
					data: {
						kind: 'style',
						level: 'h1',
						family: 'Geist',
						size: 48,
						lineHeight: 1.1,
						weight: 600,
						tracking: -2
					}
				},
				{
					data: {
						kind: 'style',
						level: 'body',
						family: 'Geist',
						size: 16,
						lineHeight: 1.6,
						weight: 400,
						tracking: 0
					}
				}
			],
			form: [{ data: { answers: { goal: 'Vendere online le sedie.' } }, authorRole: 'client' }],
			notes: [
				{
					data: { text: 'Ricordarsi di mandare il **logo** in alta risoluzione.' },
					createdAt: now - DAY
				}
			],
			links: [
				{
					data: {
						title: 'Ambiente di prova',
						url: 'https://example.com/prova',
						note: 'Accesso con le credenziali del team.'
					}
				}
			]
		},
		files: {
			[`${instance}-brief`]: { bytes: text(md), type: 'text/markdown' },
			[`${instance}-prices`]: { bytes: text(csv), type: 'text/csv' },
			[`${instance}-readme`]: { bytes: text('Testo di prova.'), type: 'text/plain' },
			[`${instance}-logo`]: { bytes: text(LOGO), type: 'image/svg+xml' }
		},
		automations: {
			automations: {
				linked: true,
				available: true,
				automations: [
					{
						name: 'Nuovi contatti nel CRM',
						status: 'attiva',
						runs30d: 412,
						errors30d: 0,
						hoursSavedMonth: 6.5
					},
					{
						name: 'Promemoria fatture',
						status: 'in_pausa',
						runs30d: 12,
						errors30d: 2,
						hoursSavedMonth: 1
					}
				]
			}
		}
	};
}
