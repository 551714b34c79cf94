// The staff settings' forms as plain values: the number's identifiers and
// connection status, the behaviour fields (flat, so that a reload can keep the
// user's edits field by field), and what each card sends.
import { rebaseEdits } from '$lib/api/helpers';
import { type AgentView, isRec, list, numberOf, rec, text, type Rec } from './types';

/** The agent's own tool switches of the behaviour card. */
export const AGENT_TOOLS = [
	'slot_liberi',
	'prenota',
	'le_mie_prenotazioni',
	'annulla_prenotazione',
	'sposta_prenotazione',
	'passa_a_persona'
] as const;

export const ONBOARDING = ['todo', 'signup', 'syncing', 'live'] as const;
export type Onboarding = (typeof ONBOARDING)[number];

export interface NumberForm {
	displayPhone: string;
	displayName: string;
	phoneNumberId: string;
	wabaId: string;
	businessId: string;
	status: string;
}

export function numberForm(view: AgentView | null): NumberForm {
	const n = numberOf(view);
	const status = text(rec(n.onboarding).status);
	return {
		displayPhone: text(n.displayPhone),
		displayName: text(n.displayName),
		phoneNumberId: text(n.phoneNumberId),
		wabaId: text(n.wabaId),
		businessId: text(n.businessId),
		status: status || (text(n.phoneNumberId) ? 'live' : 'todo')
	};
}

export function numberPatch(view: AgentView | null, form: NumberForm): Rec {
	const { status, ...ids } = form;
	return { ...ids, onboarding: { ...rec(numberOf(view).onboarding), status } };
}

/** A number of the card typed as text: 0 when it is not a number. */
export const numberValue = (typed: unknown): number => {
	const value = typeof typed === 'number' ? typed : Number(String(typed ?? '').trim());
	return Number.isFinite(value) && String(typed ?? '').trim() !== '' ? value : 0;
};

/** The test numbers as typed: trimmed, empty lines dropped. */
export const lines = (typed: string): string[] =>
	typed
		.split(/\r?\n/)
		.map((l) => l.trim())
		.filter((l) => l !== '');

export type BehaviourForm = Record<string, string | boolean>;

const TEXT_FIELDS = ['model', 'timezone', 'intro', 'handoffMessage', 'nonTextReply'] as const;
const NUMBER_FIELDS = ['maxTokens', 'maxToolRounds', 'pauseHours', 'manualPauseHours'] as const;

/** The behaviour fields of the view's settings, flat. */
export function behaviourFields(view: AgentView | null): BehaviourForm {
	const s = rec(numberOf(view).settings);
	const media = rec(s.media);
	const tools = rec(s.tools);
	const out: BehaviourForm = { autoReply: s.autoReply === true };
	for (const key of TEXT_FIELDS) out[key] = text(s[key]);
	for (const key of NUMBER_FIELDS) out[key] = typeof s[key] === 'number' ? String(s[key]) : '';
	out['media.images'] = media.images === true;
	out['media.pdf'] = media.pdf === true;
	for (const key of AGENT_TOOLS) out[`tools.${key}`] = tools[key] === true;
	out.testNumbers = list(s.testNumbers)
		.map((v) => text(v))
		.join('\n');
	return out;
}

/**
 * The form after a reload: fields still equal to what the server said last
 * take the new server values; the ones the user changed stay.
 */
export const rebaseBehaviour = (
	form: BehaviourForm,
	lastSeen: BehaviourForm,
	fresh: BehaviourForm
): BehaviourForm => rebaseEdits(form, lastSeen, fresh);

/** The settings to send: a copy of the current ones with the form written over them. */
export function behaviourSettings(view: AgentView | null, form: BehaviourForm): Rec {
	const base = rec(numberOf(view).settings);
	const settings = JSON.parse(JSON.stringify(base)) as Rec;
	settings.autoReply = form.autoReply === true;
	for (const key of TEXT_FIELDS) settings[key] = String(form[key] ?? '');
	for (const key of NUMBER_FIELDS) settings[key] = numberValue(form[key]);
	settings.media = {
		...(isRec(settings.media) ? settings.media : {}),
		images: form['media.images'] === true,
		pdf: form['media.pdf'] === true
	};
	const tools: Rec = isRec(settings.tools) ? settings.tools : {};
	for (const key of AGENT_TOOLS) tools[key] = form[`tools.${key}`] === true;
	settings.tools = tools;
	settings.testNumbers = lines(String(form.testNumbers ?? ''));
	return settings;
}

export interface ComplianceForm {
	contract: string;
	dpa: string;
	privacyNotice: string;
	verifiedOn: string;
	notes: string;
}

export function complianceForm(view: AgentView | null): ComplianceForm {
	const c = rec(numberOf(view).compliance);
	return {
		contract: text(c.contract),
		dpa: text(c.dpa),
		privacyNotice: text(c.privacyNotice),
		verifiedOn: text(c.verifiedOn),
		notes: text(c.notes)
	};
}

/** A reachable number picked in the search fills the card and marks it live. */
export function pickNumber(form: NumberForm, waba: Rec, number: Rec): NumberForm {
	return {
		...form,
		displayPhone: text(number.displayPhone),
		displayName: text(number.verifiedName),
		phoneNumberId: text(number.phoneNumberId),
		wabaId: text(waba.id),
		businessId: text(waba.businessId),
		status: 'live'
	};
}
