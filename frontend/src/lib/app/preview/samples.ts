// Sample data for the preview page: every module of the catalogue, a to-do
// list and a request thread, so the screens can be seen without a server.
import { DEFAULTS, MODULE_IDS, type ModuleEntry } from '$lib/account/catalogue';
import type { Message, Thread } from '../requests-api';
import type { TodoItem } from '../todo.svelte';

export const sampleModules: ModuleEntry[] = MODULE_IDS.map((id, i) => ({
	id,
	instance: `${id}-1`,
	label: '',
	description: '',
	icon: DEFAULTS[id].icon,
	iconUrl: null,
	group: '',
	status: i % 6 === 5 ? 'trial' : 'active',
	endsAt: i % 6 === 5 ? '2026-12-31' : null,
	blocks: [
		{ key: 'overview', type: 'info', title: { it: 'Panoramica', en: 'Overview' } },
		{ key: 'files', type: 'files', title: { it: 'File', en: 'Files' } }
	]
}));

export const sampleTodo: TodoItem[] = [
	{
		kind: 'question',
		item: 'q1',
		title: 'Quale colore preferisci per il menu?',
		where: 'Sito web',
		blocking: true
	},
	{
		kind: 'approve',
		item: 'a1',
		title: 'Preventivo di aprile',
		where: 'Preventivi',
		blocking: false
	},
	{ kind: 'reply', item: 't1', title: 'Nuovo logo', where: 'Richieste', blocking: false }
];

const now = Math.floor(Date.now() / 1000);

export const sampleThread: Thread = {
	id: 't1',
	subject: 'Nuovo logo',
	status: 'open',
	unread: true,
	lastMessageAt: now - 3600,
	lastAuthor: { name: 'Marta', role: 'admin' },
	snippet: 'Ecco due proposte…',
	waitingSince: now - 30 * 3600,
	context: { instance: 'brand-1', module: 'brand', label: 'Brand' },
	messageCount: 2
};

export const sampleThreads: Thread[] = [
	sampleThread,
	{
		...sampleThread,
		id: 't2',
		subject: 'Fattura di marzo',
		status: 'closed',
		unread: false,
		lastMessageAt: now - 5 * 86_400,
		lastAuthor: { name: 'Anna Rossi', role: 'client' },
		snippet: 'Grazie, tutto chiaro.',
		messageCount: 4
	}
];
delete sampleThreads[1]!.waitingSince;
delete sampleThreads[1]!.context;

export const sampleMessages: Message[] = [
	{
		id: 'm1',
		createdAt: now - 7200,
		body: 'Ciao! Ci servirebbe un logo **più leggibile** sul sito.\n\n- versione chiara\n- versione scura',
		attachments: [],
		author: { id: 'c-1', name: 'Anna Rossi', email: 'anna@rossi.test' },
		role: 'client',
		mine: true
	},
	{
		id: 'm2',
		createdAt: now - 3600,
		body: 'Ecco due proposte: [guarda qui](https://quilo.app). Dimmi quale preferisci.',
		attachments: [],
		author: { id: 'staff-1', name: 'Marta', email: 'marta@quilo.app' },
		role: 'admin',
		mine: false
	}
];
