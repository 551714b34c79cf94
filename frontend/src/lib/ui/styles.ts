// The class strings of the shared controls, for the few places that cannot use
// the components themselves: a link drawn as a button
// (`<a class={buttonClass('outline', 'sm')}>`), a bits-ui trigger that renders
// its own element (`<Popover.Trigger class={buttonClass('ghost', 'icon')}>`),
// a text field (`<input class={fieldClass}>`). Screens never copy these strings.

export type BadgeTone = 'neutral' | 'primary' | 'ok' | 'warn' | 'bad';
export type DotTone = 'ok' | 'warn' | 'bad' | 'idle';

export type ButtonVariant = 'default' | 'outline' | 'ghost' | 'destructive';
export type ButtonSize = 'sm' | 'md' | 'lg' | 'icon' | 'icon-sm';

const buttonBase =
	'focus-visible:ring-primary inline-flex shrink-0 items-center justify-center gap-2 rounded-[var(--radius)] font-medium whitespace-nowrap transition-colors outline-none focus-visible:ring-2 focus-visible:ring-offset-2 disabled:pointer-events-none disabled:opacity-50 aria-disabled:pointer-events-none aria-disabled:opacity-50';

const buttonLook: Record<ButtonVariant, string> = {
	default: 'bg-primary text-white hover:bg-primary/90',
	outline: 'border border-black/15 bg-white text-neutral-900 hover:bg-neutral-50',
	ghost: 'text-neutral-700 hover:bg-black/5',
	destructive: 'bg-destructive text-white hover:bg-destructive/90'
};

const buttonSize: Record<ButtonSize, string> = {
	sm: 'h-8 px-3 text-sm',
	md: 'h-9 px-4 text-sm',
	lg: 'h-11 px-6 text-base',
	icon: 'size-9',
	'icon-sm': 'size-8'
};

export const buttonClass = (
	variant: ButtonVariant = 'default',
	size: ButtonSize = 'md',
	extra = ''
): string => `${buttonBase} ${buttonLook[variant]} ${buttonSize[size]} ${extra}`.trim();

/** Text inputs, text areas and selects. */
export const fieldClass =
	'focus-visible:ring-primary w-full rounded-[var(--radius)] border border-black/15 bg-white px-3 py-2 text-sm text-neutral-900 outline-none placeholder:text-neutral-400 focus-visible:ring-2 disabled:opacity-50 aria-invalid:border-destructive';

/** The floating surface of popovers and menus. */
export const floatingClass =
	'z-50 rounded-[var(--radius)] border border-black/10 bg-white p-1 shadow-md outline-none';

/** A bordered card or panel on the page background. */
export const panelClass = 'rounded-[var(--radius)] border border-black/10 bg-white';
