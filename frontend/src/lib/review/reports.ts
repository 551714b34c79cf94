// The reports screen's rules: filters, the change an action shows at once,
// and the checks on the pictures added to a reply.
import type { NoteReply, NoteStatus, ReviewNote } from './notes';

export type ReportFilter = 'open' | 'answered' | 'closed';
export const REPORT_FILTERS: readonly ReportFilter[] = ['open', 'answered', 'closed'];

export const filterOf = (status: NoteStatus): ReportFilter =>
	status === 'open' ? 'open' : status === 'closed' ? 'closed' : 'answered';

export type ReportAction = 'reply' | 'resolve' | 'reject' | 'reopen' | 'close' | 'verify';

/** The data change an action shows before the server answers. */
export function actionPatch(
	report: Pick<ReviewNote, 'replies'>,
	action: ReportAction,
	text: string,
	team: boolean,
	now = new Date()
): Record<string, unknown> {
	const at = now.toISOString();
	const reply: NoteReply = { at, by: team ? 'quilo' : 'client', text };
	const replies = text ? [...report.replies, reply] : [...report.replies];
	switch (action) {
		case 'resolve':
		case 'reject':
			return {
				status: action === 'resolve' ? 'resolved' : 'rejected',
				resolution: { at, text },
				replies
			};
		case 'reopen':
			return { status: 'open', replies };
		case 'close':
		case 'verify':
			return { status: 'closed', replies };
		case 'reply':
			return { replies };
	}
}

export const MAX_IMAGE_BYTES = 8_388_608;
export const MAX_PENDING_IMAGES = 4;
const IMAGE_TYPES = ['image/png', 'image/jpeg'];

export type ImageRefusal = 'badImage' | 'tooManyImages';

/**
 * Which of the offered files join the pending pictures, and the refusals to
 * show: a file that is not PNG or JPEG or is over 8 MB is refused; once four
 * are pending the rest are dropped.
 */
export function acceptImages<F extends { type: string; size: number }>(
	pending: number,
	files: readonly F[]
): { accepted: F[]; refusals: ImageRefusal[] } {
	const accepted: F[] = [];
	const refusals: ImageRefusal[] = [];
	for (const file of files) {
		if (!IMAGE_TYPES.includes(file.type) || file.size > MAX_IMAGE_BYTES) {
			refusals.push('badImage');
			continue;
		}
		if (pending + accepted.length >= MAX_PENDING_IMAGES) {
			refusals.push('tooManyImages');
			break;
		}
		accepted.push(file);
	}
	return { accepted, refusals };
}

/** Whether a typed address may be opened for review: http or https only. */
export const openable = (address: string): boolean => /^https?:\/\//i.test(address.trim());

export interface SiteLink {
	url: string;
	label: string;
}

/** The links and the site type the module's info block gives (nothing when unreadable). */
export function readSiteInfo(answer: unknown): { links: SiteLink[]; platform: string } {
	const empty = { links: [], platform: '' };
	const block = (answer as { block?: unknown } | null)?.block;
	if (typeof block !== 'object' || block === null) return empty;
	const fields = (block as { fields?: unknown }).fields;
	if (!Array.isArray(fields)) return empty;
	let links: SiteLink[] | null = null;
	let platform = '';
	for (const field of fields) {
		if (typeof field !== 'object' || field === null) continue;
		const f = field as Record<string, unknown>;
		if (links === null && f.type === 'links' && Array.isArray(f.value)) {
			links = f.value
				.filter((l): l is Record<string, unknown> => typeof l === 'object' && l !== null)
				.filter((l) => typeof l.url === 'string' && l.url.trim() !== '')
				.map((l) => ({ url: String(l.url), label: typeof l.label === 'string' ? l.label : '' }));
		}
		if (f.key === 'platform' && typeof f.value === 'string') platform = f.value;
	}
	return { links: links ?? [], platform };
}
