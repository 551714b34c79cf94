// The company page's form: the typed values, what they were filled from, what is
// being saved and which saves failed, merged with each new server record.
import { mergeForm } from './form-merge';
import type { Company } from './records';
import { saveChange, type ApplyChange } from './saving';

export interface CompanyFields extends Record<string, unknown> {
	name: string;
	color: string | null;
	webhook: string;
}

export const serverFields = (c: Company): CompanyFields => ({
	name: c.name,
	color: c.color ? c.color.toLowerCase() : null,
	webhook: c.webhook ?? ''
});

export type Busy = null | 'webhook-test' | 'telegram';

export class CompanyForm {
	values: CompanyFields = $state({ name: '', color: null, webhook: '' });
	busy: Busy = $state(null);
	private base: CompanyFields = { name: '', color: null, webhook: '' };
	private filledFrom: string | null = null;
	private saving: Partial<CompanyFields> = {};
	private failed = new Set<keyof CompanyFields>();

	constructor(private readonly deps: { apply: ApplyChange; onchanged: () => Promise<unknown> }) {}

	/** Takes a (new) server record into the form. */
	refill(company: Company): void {
		const fresh = serverFields(company);
		if (company.id !== this.filledFrom) {
			this.values = fresh;
			this.failed.clear();
			this.saving = {};
		} else {
			this.values = mergeForm({
				form: this.values,
				base: this.base,
				fresh,
				saving: this.saving,
				failed: this.failed
			});
			this.failed.clear();
		}
		this.base = fresh;
		this.filledFrom = company.id;
	}

	/** One change by the page's saving rule; `field` names the form field it saves. */
	save(
		companyId: string,
		change: (c: Company) => void,
		request: () => Promise<unknown>,
		field?: keyof CompanyFields
	): Promise<boolean> {
		return saveChange(this.deps, companyId, change, request, {
			begin: () => {
				if (field) this.saving = { ...this.saving, [field]: this.values[field] };
			},
			end: (ok) => {
				if (!field) return;
				const { [field]: _gone, ...rest } = this.saving;
				this.saving = rest as Partial<CompanyFields>;
				if (!ok) this.failed.add(field);
			}
		});
	}
}
